#pragma once
// A camera for tests of what uses one: its starts succeed or fail as the
// test says at the moment, and it counts them. It delivers no frames. The
// script is shared with the test, which reads and sets it from any thread.

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "media/video/CameraFrameSource.h"

class ScriptedCameraSource : public CameraFrameSource {
 public:
  // The state that the test keeps after the source went to its user.
  struct Script {
    std::atomic<bool> opens{true};
    std::atomic<int> starts{0};
    std::atomic<bool> running{false};
  };

  explicit ScriptedCameraSource(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  bool Start(CameraFrameSink /*sink*/, CameraStartFailure* failure) override {
    ++script_->starts;
    script_->running = script_->opens.load();
    if (!script_->running && failure != nullptr) failure->text = "Cannot open the scripted camera";
    return script_->running;
  }
  void Stop() override { script_->running = false; }

 private:
  std::shared_ptr<Script> script_;
};
