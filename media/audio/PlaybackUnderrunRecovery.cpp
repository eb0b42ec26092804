#include "media/audio/PlaybackUnderrunRecovery.h"

#include <alsa/asoundlib.h>

#include <cstring>

namespace {

// The default device's own node in the global configuration; null when it
// is an alias or missing. Resolving it first runs the configuration's hooks,
// which put the pulse plugin's definition in place when a server runs.
snd_config_t* DefaultPcmNode() {
  if (snd_config_update() < 0) return nullptr;
  snd_config_t* resolved = nullptr;
  if (snd_config_search_definition(snd_config, "pcm", "default", &resolved) < 0) return nullptr;
  snd_config_delete(resolved);
  snd_config_t* node = nullptr;
  if (snd_config_search(snd_config, "pcm.default", &node) < 0) return nullptr;
  return snd_config_get_type(node) == SND_CONFIG_TYPE_COMPOUND ? node : nullptr;
}

bool IsPulsePlugin(snd_config_t* device) {
  snd_config_t* type = nullptr;
  const char* name = nullptr;
  return snd_config_search(device, "type", &type) >= 0 && snd_config_get_string(type, &name) >= 0 &&
         std::strcmp(name, "pulse") == 0;
}

}  // namespace

bool KeepPlaybackStreamThroughUnderruns() {
  snd_config_t* device = DefaultPcmNode();
  if (device == nullptr || !IsPulsePlugin(device)) return false;
  snd_config_t* setting = nullptr;
  if (snd_config_search(device, "handle_underrun", &setting) >= 0) snd_config_delete(setting);
  if (snd_config_imake_integer(&setting, "handle_underrun", 0) < 0) return false;
  if (snd_config_add(device, setting) < 0) {
    snd_config_delete(setting);
    return false;
  }
  return true;
}
