// The video receiver thread: one OrvikReceiver per remote sender decodes the
// sender's frames from the media queues; the pictures and the remote
// screens' open and close events go to the window timer's remote list.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "agent/bundles/MediaBundles.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"

namespace {

constexpr uint8_t kCloseSessionCode = 139;
// Close events: a screen closed for its sender's hang-up closes as its close
// box would (the window's close handler reports the end); one closed because
// its call is over or replaced closes quietly.
constexpr int kCloseEvent = 0;
constexpr int kPictureOrOpenEvent = 1;
constexpr int kHangUpCloseEvent = 2;
// Barge-in mode in which this side's remote pictures are blanked.
constexpr uint16_t kBargeinAddressedHere = 1;
constexpr time_t kLateAfterSeconds = 2;

}  // namespace

// Its work comes as media entries and with the end of a call, which wake the
// thread at once; nothing else is due but a video unit held back for an
// earlier one, whose wait bounds the sleep. Receivers stay however long
// their senders are silent, so no period is needed to look at them.
void OrvikCommon::VideoReceiverLoop() {
  while (!stopping_) {
    SuperviseReceivers();
    videoWork_.WaitFor(UntilHeldVideoDue());
  }
}

std::chrono::microseconds OrvikCommon::UntilHeldVideoDue() const {
  std::optional<VideoReorderBuffer::TimePoint> due;
  for (const VideoReorderBuffer* order : {&directVideoOrder_, &relayedVideoOrder_}) {
    const std::optional<VideoReorderBuffer::TimePoint> next = order->NextDeadline();
    if (next && (!due || *next < *due)) due = next;
  }
  if (!due) return WakeSignal::kNoDeadline;
  const auto left = std::chrono::ceil<std::chrono::microseconds>(*due - Time().SteadyNow());
  return std::max(left, std::chrono::microseconds(0));
}

void OrvikCommon::SuperviseReceivers() {
  if (stopping_) return;
  ProcessDirectMediaQueue();
  ProcessRelayedMediaQueue();
}

void OrvikCommon::ProcessDirectMediaQueue() { ProcessMediaQueue(directMediaQueue_, directVideoOrder_); }

void OrvikCommon::ProcessRelayedMediaQueue() { ProcessMediaQueue(relayedMediaQueue_, relayedVideoOrder_); }

void OrvikCommon::ProcessMediaQueue(MediaQueue& queue, VideoReorderBuffer& order) {
  if (!session_->acceptRemoteVideo) {
    CloseReceivers();
    order.Forget();
  }
  uint32_t late = 0;
  std::list<job_unit_context> entries = order.Pass(queue.TakeAll(), Time().SteadyNow(), late);
  session_->statistics[SessionRecord::VideoLateCounter] += late;
  const time_t now = Time().Now();
  for (job_unit_context& entry : entries) {
    ProcessMediaEntry(entry, now);
    std::free(entry.data_buffer);
  }
}

// Once no call or monitoring takes remote video, every receiver goes with its
// decoder and picture. During a call a receiver stays however long its
// sender is silent: its screen keeps the last picture, and the sender's
// pictures resume on it when the network comes back.
void OrvikCommon::CloseReceivers() {
  for (const uint32_t senderId : receivers_.Senders()) CloseReceiver(senderId);
}

void OrvikCommon::CloseReceiver(uint32_t senderId) {
  OrvikReceiver& receiver = *receivers_.Find(senderId);
  PushRemoteVideoFrame(kCloseEvent, senderId, {}, nullptr, "");
  LogToFile("a+", mainLogPath_, "player->isDead() || player->isClosed()  : %u  IP= %s:%u", senderId,
            receiver.PeerAddress().c_str(), receiver.PeerPort());
  receivers_.Remove(senderId);
}

void OrvikCommon::ProcessMediaEntry(const job_unit_context& entry, time_t now) {
  OrvikReceiver* receiver = receivers_.Find(entry.Sender_ID);
  const bool accepting = session_->acceptRemoteVideo;
  if (receiver != nullptr && !entry.abort && IsVideoUnit(entry) && entry.session_ssrc != receiver->SessionId()) {
    // A new call of the same sender: the last call's receiver, however
    // recently its sender closed it, has no part in it.
    CloseReceiver(entry.Sender_ID);
    receiver = nullptr;
  }
  if (receiver != nullptr && entry.abort) {
    OnReceiverClosedBySender(*receiver, entry);
  } else if (receiver != nullptr && accepting && IsVideoUnit(entry)) {
    DecodeAndPost(*receiver, entry, now);
  } else if (receiver != nullptr && accepting) {
    // The screen reads the peer text as its session information.
    if (receiver->UpdatePeerInfo(entry.message_text, entry.uname, entry.remote_port, entry.Str)) {
      PushRemoteVideoFrame(kPictureOrOpenEvent, entry.Sender_ID, {}, nullptr, receiver->PeerText());
    }
  } else if (receiver == nullptr && !entry.abort && accepting && IsVideoUnit(entry)) {
    OpenReceiver(entry, now);
  }
}

void OrvikCommon::OnReceiverClosedBySender(OrvikReceiver& receiver, const job_unit_context& entry) {
  receiver.Deactivate();
  if (entry.message_code == kCloseSessionCode) {
    LogToFile("a+", mainLogPath_,
              "  ------------------ABORT-(closed by remote user)---ThreadVideoReceiver-----> SEND:::LOCAL "
              "ABORT----->>>>>>>>>AudioVideoTransportModule.SendRegularData  : %u  IP= %s  "
              "Port=%u------------------> ",
              receiver.GetSenderId(), receiver.PeerAddress().c_str(), receiver.PeerPort());
    Time().Pause(kRemoteCloseDelay);
  } else {
    LogToFile("a+", mainLogPath_,
              "  ------------------LOCAL ABORT-(closed by LOCAL user)------->>>>>>>> : %u  IP= %s  "
              "Port=%u------------------> ",
              receiver.GetSenderId(), receiver.PeerAddress().c_str(), receiver.PeerPort());
  }
  const int event = entry.message_code == kCloseSessionCode ? kHangUpCloseEvent : kCloseEvent;
  PushRemoteVideoFrame(event, receiver.GetSenderId(), {}, nullptr, "");
}

void OrvikCommon::OpenReceiver(const job_unit_context& entry, time_t now) {
  int32_t screenNumber = 0;
  OrvikReceiver& receiver = receivers_.Add(entry.Sender_ID, screenNumber);
  receiver.Open(entry.Sender_ID, entry.session_ssrc, receiver.Label());
  std::unique_ptr<PlayerRecord> player =
      receiver.RegisterPlayer(MainLogPath(), entry.Receiver_ID, entry.Sender_ID, kFirstReceiverPort, screenNumber,
                              static_cast<int32_t>(session_->optionsCode), entry.auxiliary_value);
  if (!player) return;
  LogToFile("a+", mainLogPath_,
            " --------->>>>>>>>LAUNCH ORVIKPLAYER  : Sender_ID= %u  session_ID=%u  IP= %s  Port=%u    "
            "------------------> ",
            entry.Sender_ID, entry.session_ssrc, entry.Str.c_str(), entry.remote_port);
  // The open event takes the record to the window timer, which hands it to
  // the remote screen.
  if (PushRemoteVideoFrame(kPictureOrOpenEvent, entry.Sender_ID, {}, player.get(), "")) {
    player.release();
  }
  DecodeAndPost(receiver, entry, now);
}

void OrvikCommon::DecodeAndPost(OrvikReceiver& receiver, const job_unit_context& entry, time_t now) {
  auto& statistics = session_->statistics;
  statistics[SessionRecord::VideoRemoteProdCounter] += 1;
  statistics[SessionRecord::VideoBytesReceived] += entry.length;
  if (!receiver.IsActive() || now - static_cast<time_t>(entry.created) > kLateAfterSeconds) {
    statistics[SessionRecord::VideoLateCounter] += 1;
    return;
  }
  if (!receiver.DecodeVideoPacket(entry.datatype, entry.data_buffer, entry.length)) {
    statistics[SessionRecord::VideoDecoderErrCnt] += 1;
    return;
  }
  if (hiddenScreens_.IsHidden(entry.Sender_ID)) return;
  // The decoder's planes are overwritten by the sender's next picture: the
  // window timer gets a copy of its own, the picture's one copy on its way
  // to the screen.
  const I420View& decoded = receiver.DecodedPicture();
  I420Picture picture = BargeinMode() == kBargeinAddressedHere ? I420Picture::Black(decoded.width, decoded.height)
                                                                 : I420Picture::CopyOf(decoded);
  if (picture.Empty()) return;
  PushRemoteVideoFrame(kPictureOrOpenEvent, entry.Sender_ID, std::move(picture), nullptr, "");
}

bool OrvikCommon::PushRemoteVideoFrame(int kind, uint32_t senderId, I420Picture picture, void* context,
                                       const std::string& label) {
  ImageUnit frame;
  frame.abort = kind == kCloseEvent || kind == kHangUpCloseEvent;
  if (kind == kHangUpCloseEvent) frame.message_code = kCloseSessionCode;
  frame.Sender_ID = senderId;
  frame.context = context;
  frame.message_text = label;
  frame.created = Time().Now();
  if (kind == kPictureOrOpenEvent && !picture.Empty()) {
    frame.width = picture.Width();
    frame.height = picture.Height();
    frame.length = static_cast<uint32_t>(picture.Bytes());
    frame.data_buffer = picture.Release();
    session_->statistics[SessionRecord::VideoPlayedCounter] += 1;
  }
  const bool queued = remoteFrames_.Push(frame);
  FramesQueued();
  return queued;
}
