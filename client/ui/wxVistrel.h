#pragma once
// The controller's toolkit front end: the main window and the two timers that
// bring engine work onto the main thread (one draws the queued frames, the
// other runs one window command per tick). Each ticks only while its work is
// queued: the engine's threads wake it as they queue.

#include <wx/string.h>
#include <wx/toplevel.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "client/engine/OrvikCommon.h"
#include "media/video/I420Picture.h"

class AudioFileOsxPlayer;
class OnDemandTimer;
class RemoteScreen;
struct PlayerRecord;
class VideoMap;
class wxCamBox;
class wxCamPanel;

class wxVistrel : public OrvikCommon {
 public:
  static constexpr const char* kVersion = "Vistrel 2.8.2.2 Tindle";
  static constexpr int kTimerPeriodMs = 60;
  // The style of the main window and of the remote screens' windows.
  static constexpr long kCamBoxStyle = wxDEFAULT_FRAME_STYLE | wxSTAY_ON_TOP | wxFULL_REPAINT_ON_RESIZE;

  wxVistrel();
  ~wxVistrel() override;

  // Builds the windows and timers and starts the engine. False (logged) when a
  // part could not be made; the engine is then not started.
  virtual bool Init(bool embed);

  void ShowMainWindow() override;
  void PostGuiCommand(uint8_t code) override;
  void WindowCommandQueued() override;
  void FramesQueued() override;
  void ProcessGuiCommand() override;
  bool showMessage(const std::string& text, int timeoutMs, uint8_t flag, bool question,
                   const job_unit_context* job) override;
  bool PlayRingSound(const std::string& path) override;
  // Releases the embedded mode's video maps, then shuts the engine down.
  void Shutdown() override;
  wxCamBox* MainWindow() const { return mainWindow_; }

  // The screen of the sender that has a window; without one, a new screen
  // and window made from the player record, which the screen then owns. Null
  // (the record freed) when there is neither screen nor record, or when the
  // screen or its window cannot be made. Main thread only.
  RemoteScreen* GetRemoteScreen(uint32_t senderId, std::unique_ptr<PlayerRecord> record);
  const std::list<std::unique_ptr<RemoteScreen>>& RemoteScreens() const { return remoteScreens_; }

 protected:
  // The player, the main window, the timers and the picture buffer; false when
  // one of them could not be made.
  bool CreateWindows();
  // A sound that has ended gives its stream back on the main thread.
  void ReleaseEndedSounds();
  // The main window tells the engine whether its preview can be seen, and a
  // remote screen's window whether the sender's pictures can.
  void FollowPreviewVisibility();
  void FollowRemoteScreenVisibility(wxCamBox* window, uint32_t senderId);
  // From then on the timers take what is queued.
  void StartTimers();
  // Whether the embedded-mode map of the remote pictures is open.
  virtual bool IsRemoteVideoMapOpen() const;

  static void OnVideoTimer(void* controller);
  static void OnCommandTimer(void* controller);
  static bool HasQueuedFrames(void* controller);
  static bool HasRunnableCommand(void* controller);

 private:
  static void OnMainWindowClose(void* controller, int32_t value);
  static void OnMicSlider(void* controller, int32_t percent);
  static void OnAboutButton(void* controller, int32_t value);
  int ShowMessageBox(const job_unit_context& command, const wxString& title, long style);
  void DrawLocalFrames();
  void DrawRemoteFrames();
  // Closes, destroys and deletes every screen of the sender.
  // Closes every screen of the sender; `asCloseBox` runs the window's close
  // handler as the close box does.
  void CloseRemoteScreens(uint32_t senderId, bool asCloseBox);
  void DestroyRemoteScreenWindow(RemoteScreen& screen);
  // `picture` is empty for the stream's events and session texts.
  void ShowOnRemoteScreen(const ImageUnit& entry, std::unique_ptr<PlayerRecord> record, const I420View& picture);
  void DeliverRemoteText(RemoteScreen& screen, const ImageUnit& entry);
  static void OnVolumeSlider(void* controller, int32_t percent);
  // A remote picture, fitted to its window.
  void PushVideoFrame(wxCamBox* window, const I420View& picture);
  // The sw x sh picture at width x height in the window, when it is open.
  void ShowInWindow(wxCamBox* window, const uint8_t* bgr, int sw, int sh, int width, int height);
  void ShowInWindow(wxCamBox* window, const I420View& picture, int width, int height);
  // The window's panel when a picture of width x height can be shown in it,
  // otherwise null.
  wxCamPanel* PanelToShowIn(wxCamBox* window, int width, int height) const;
  // The local camera's frame at the embedded preview size into its map.
  void PushLocalFrameToMap(const CameraFrame& frame);
  // The embedded mode's drawing: the picture goes to the renderer's map, the
  // remote one with red and blue swapped.
  void PushVideoFrameToMap(const ImageUnit& frame, bool remote);
  // A remote picture in 24 bits at its own size into the remote map.
  void PushRemotePictureToMap(const I420View& picture);

  wxCamBox* mainWindow_ = nullptr;  // owned by the toolkit
  std::unique_ptr<OnDemandTimer> videoTimer_;
  std::unique_ptr<OnDemandTimer> commandTimer_;
  std::atomic<bool> timersStarted_{false};  // wakes before StartTimers are its
  // Shared with the sound library's end notices, which may reach the main
  // thread after the front end has gone.
  std::shared_ptr<AudioFileOsxPlayer> player_;
  // The embedded mode's maps; none in the normal mode.
  std::unique_ptr<VideoMap> localMap_;
  std::unique_ptr<VideoMap> remoteMap_;
  std::vector<uint8_t> embeddedPreview_;  // main thread
  std::vector<uint8_t> embeddedRemote_;   // main thread
  std::list<std::unique_ptr<RemoteScreen>> remoteScreens_;
};
