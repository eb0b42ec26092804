#include "media/audio/CallPlaybackDevice.h"

#include <alsa/asoundlib.h>

#include <cstring>
#include <string>

namespace {

constexpr char kCallPlaybackDevice[] = "vistrel_call_playback";

// The configuration's node `key` ("pcm.default"), if it is a definition of
// its own rather than an alias.
snd_config_t* DefinitionNode(const char* key) {
  snd_config_t* node = nullptr;
  if (snd_config_search(snd_config, key, &node) < 0) return nullptr;
  return snd_config_get_type(node) == SND_CONFIG_TYPE_COMPOUND ? node : nullptr;
}

// The default device's definition, when it is the pulse plugin. Resolving it
// first runs the configuration's hooks, which put the plugin's definition in
// place when a server runs.
snd_config_t* DefaultPulseDefinition() {
  if (snd_config_update() < 0) return nullptr;
  snd_config_t* resolved = nullptr;
  if (snd_config_search_definition(snd_config, "pcm", "default", &resolved) < 0) return nullptr;
  snd_config_delete(resolved);
  snd_config_t* device = DefinitionNode("pcm.default");
  snd_config_t* type = nullptr;
  const char* name = nullptr;
  if (device == nullptr || snd_config_search(device, "type", &type) < 0 || snd_config_get_string(type, &name) < 0 ||
      std::strcmp(name, "pulse") != 0) {
    return nullptr;
  }
  return device;
}

bool SetUnderrunHandlingOff(snd_config_t* device) {
  snd_config_t* setting = nullptr;
  if (snd_config_search(device, "handle_underrun", &setting) >= 0) snd_config_delete(setting);
  if (snd_config_imake_integer(&setting, "handle_underrun", 0) < 0) return false;
  if (snd_config_add(device, setting) < 0) {
    snd_config_delete(setting);
    return false;
  }
  return true;
}

}  // namespace

const char* DefineCallPlaybackDevice() {
  snd_config_t* defaultDevice = DefaultPulseDefinition();
  if (defaultDevice == nullptr) return nullptr;
  if (DefinitionNode((std::string("pcm.") + kCallPlaybackDevice).c_str()) != nullptr) return kCallPlaybackDevice;
  snd_config_t* pcm = nullptr;
  snd_config_t* copy = nullptr;
  if (snd_config_search(snd_config, "pcm", &pcm) < 0 || snd_config_copy(&copy, defaultDevice) < 0) return nullptr;
  if (snd_config_set_id(copy, kCallPlaybackDevice) < 0 || !SetUnderrunHandlingOff(copy) ||
      snd_config_add(pcm, copy) < 0) {
    snd_config_delete(copy);
    return nullptr;
  }
  return kCallPlaybackDevice;
}
