#pragma once
// A list of video frames (or screen events) on their way to the window timer.
// Producers append from their own threads; the window timer takes the whole
// list at once, never drawing under the lock.
//
// A remote picture's data buffer is its packed I420 planes (I420Picture.h) of
// width x height, `length` bytes; the window timer adopts it as an
// I420Picture.
//
// The remote list holds at most kHeldRemotePictures pictures: when the
// window timer stops taking them, the oldest goes first. Screen events
// (open, close, session texts) are never dropped.

#include "common/base/JobUnitContext.h"
#include "common/base/LockedJobList.h"

using FrameList = LockedJobList<ImageUnit>;

// Half a second of a sender's pictures.
inline constexpr size_t kHeldRemotePictures = 8;

inline bool IsPicture(const ImageUnit& frame) { return frame.data_buffer != nullptr; }

inline FrameList::DropOldest RemotePictureBound() { return {kHeldRemotePictures, &IsPicture}; }
