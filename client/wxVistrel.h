#pragma once
// The controller's toolkit front end: the main window and the two timers that
// bring engine work onto the main thread.

#include <memory>

#include "OrvikCommon.h"

class AudioFileOsxPlayer;
class OrvikTimer;
class wxCamBox;

class wxVistrel : public OrvikCommon {
 public:
  static constexpr const char* kVersion = "Vistrel 2.8.2.2 Tindle";

  wxVistrel();
  ~wxVistrel() override;

  // Builds the windows and timers and starts the engine. False (logged) when a
  // part could not be made; the engine is then not started.
  virtual bool Init(bool embed);

  void ShowMainWindow() override;
  wxCamBox* MainWindow() const { return mainWindow_; }

 private:
  static void OnMainWindowClose(void* controller);
  static void OnVideoTimer(void* controller);
  static void OnCommandTimer(void* controller);

  wxCamBox* mainWindow_ = nullptr;  // owned by the toolkit
  std::unique_ptr<OrvikTimer> videoTimer_;
  std::unique_ptr<OrvikTimer> commandTimer_;
  std::unique_ptr<uint8_t[]> pictureBuffer_;
  std::unique_ptr<AudioFileOsxPlayer> player_;
};
