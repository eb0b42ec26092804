// The call's outgoing media on the manager pass: audio packets from the
// audio engine, encoded frames from the video path, bundled into one
// MEDIA_PACKET per pass where both are there and sent, each copy encrypted,
// to every session of the call.

#include <cstdlib>
#include <cstring>

#include "agent/bundles/MediaBundles.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/MallocBytes.h"
#include "media/audio/AudioInOutStreamManager.h"

namespace {

// The session record's counter of the media sends.
constexpr int kMediaSequenceCounter = 1;
// Every call session is filed with this kind.
constexpr int kCallSessionKind = 0;

void FreeJobs(std::list<job_unit_context>& jobs) {
  for (job_unit_context& job : jobs) std::free(job.data_buffer);
  jobs.clear();
}

void DropOldestBeyond(std::list<job_unit_context>& jobs, size_t limit) {
  while (jobs.size() > limit) {
    std::free(jobs.front().data_buffer);
    jobs.pop_front();
  }
}

void WriteBE32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

}  // namespace

void OrvikCommon::SendCallMedia() {
  audio_->TakeOutgoingPackets(outgoingAudioBatch_);
  // Audio made while no call runs would otherwise open the next call.
  if (agent_->GetSessionEntryCount() == 0) FreeJobs(outgoingAudioBatch_);
  // A bundle counts its packets in one byte: a pass without a frame for long
  // keeps the newest.
  DropOldestBeyond(outgoingAudioBatch_, kMaxBundledAudioPackets);
  if (!outgoingAudioBatch_.empty()) {
    FlushEncoderQueue();
    sendList_.splice(sendList_.end(), outgoingVideoBatch_);
    SendMediaBatch(sendList_, outgoingAudioBatch_);
  }
  for (job_unit_context& frame : sendList_) {
    SendMediaToSessions(frame.datatype, frame.group_timestamp, frame.data_buffer, frame.length);
    session_->statistics[SessionRecord::VideoSoloCounter] += 1;
    session_->statistics[SessionRecord::VideoBytesSent] += frame.length;
    session_->lastSendTime = Time().Now();
    std::free(frame.data_buffer);
  }
  sendList_.clear();
}

void OrvikCommon::SendMediaBatch(std::list<job_unit_context>& sendList, std::list<job_unit_context>& audioBatch) {
  if (sendList.empty() || audioBatch.empty()) return;
  // A bundle carries packets of one length: the first packet's.
  const uint32_t packetLength = audioBatch.front().length;
  for (auto packet = audioBatch.begin(); packet != audioBatch.end();) {
    if (packet->length == packetLength && packet->data_buffer != nullptr) {
      ++packet;
      continue;
    }
    std::free(packet->data_buffer);
    packet = audioBatch.erase(packet);
  }
  DropOldestBeyond(audioBatch, kMaxBundledAudioPackets);

  job_unit_context& frame = sendList.front();
  const size_t count = audioBatch.size();
  const uint64_t bundleLength = kMediaBundleHeaderBytes + uint64_t{frame.length} + count * uint64_t{packetLength};
  MallocBytes bundle(bundleLength <= UINT32_MAX ? static_cast<uint8_t*>(std::malloc(bundleLength)) : nullptr);
  if (!bundle || frame.data_buffer == nullptr) {
    FreeJobs(audioBatch);  // the frame stays and goes alone
    return;
  }
  bundle[0] = static_cast<uint8_t>(count);
  WriteBE32(bundle.get() + 1, frame.length);
  std::memcpy(bundle.get() + kMediaBundleHeaderBytes, frame.data_buffer, frame.length);
  uint8_t* at = bundle.get() + kMediaBundleHeaderBytes + frame.length;
  uint32_t audioMilliseconds = 0;
  for (const job_unit_context& packet : audioBatch) {
    std::memcpy(at, packet.data_buffer, packetLength);
    at += packetLength;
    audioMilliseconds += AudioPacketMilliseconds(packet.datatype, packet.data_buffer, packet.length);
  }

  uint8_t bundleDatatype = 0;
  if (GetBundleTypeForMedia(audioBatch.front().datatype, frame.datatype, bundleDatatype)) {
    SendMediaToSessions(bundleDatatype, frame.group_timestamp, bundle.get(), static_cast<uint32_t>(bundleLength));
    auto& statistics = session_->statistics;
    statistics[SessionRecord::VideoMixCounter] += 1;
    statistics[SessionRecord::VideoBytesSent] += frame.length;
    statistics[SessionRecord::AudioSentCounter] += static_cast<uint32_t>(count);
    statistics[SessionRecord::AudioBytesSent] += static_cast<uint32_t>(count * packetLength);
    session_->datagramSequenceCounters[kMediaSequenceCounter] += audioMilliseconds;
    session_->lastSendTime = Time().Now();
  }
  std::free(frame.data_buffer);
  sendList.pop_front();
  FreeJobs(audioBatch);
}

int32_t OrvikCommon::SendMediaToSessions(uint8_t datatype, uint32_t proposedMessageNumber, const uint8_t* data,
                                         uint32_t length) {
  return agent_->SendToAllContactSessions(kMediaPacketCode, datatype,
                                          session_->datagramSequenceCounters[kMediaSequenceCounter],
                                          proposedMessageNumber, data, length, kCallSessionKind);
}
