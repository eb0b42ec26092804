#pragma once
// The iLBC decoder (RFC 3951) with the call interface that audio code expects
// of it: initDecode once, then iLBC_decode for every 20 or 30 ms frame,
// received or lost. Each state is independent; one state serves one stream
// on one thread at a time.

#include "media/ilbc/Enhancer.h"
#include "media/ilbc/IlbcConstants.h"
#include "media/ilbc/LpcFilters.h"
#include "media/ilbc/PacketLossConcealment.h"

struct iLBC_Dec_Inst_t {
  int blockLength = 0;    // samples per frame: 160 or 240, 0 until initialised
  int bytesPerFrame = 0;  // 38 or 50
  const ilbc::FrameMode* mode = nullptr;
  bool useEnhancer = false;
  float previousLsf[ilbc::kLpcOrder] = {};
  ilbc::LpcFilter previousFilters[ilbc::kMaxSubblocks] = {};
  float synthesisMemory[ilbc::kLpcOrder] = {};
  ilbc::HighPassMemory highPass;
  int pitchLag = 20;
  bool previousFrameLost = false;
  ilbc::ConcealmentState concealment;
  ilbc::EnhancerState enhancer;
};

// Prepares `state` for 20 or 30 ms frames, with the enhancer when
// `useEnhancer` is not 0. Returns the block length, or 0 (and a state that
// decodes nothing) for any other frame length.
int initDecode(iLBC_Dec_Inst_t* state, int frameMs, int useEnhancer);

// Writes state->blockLength samples into `block`. Decode mode 1 decodes the
// state->bytesPerFrame bytes at `bytes`; a frame that cannot be decoded (start
// position out of range, empty-frame bit set) is concealed. Decode mode 0, or
// any other value, conceals a lost frame without reading `bytes`, which may
// then be null.
void iLBC_decode(float* block, const unsigned char* bytes, iLBC_Dec_Inst_t* state, int decodeMode);
