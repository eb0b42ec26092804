#include "common/base/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Settings, DefaultsServeTheLocalWebFrontEndAndPickTheCameraItself) {
  unsetenv("VISTREL_CLIENT_ORIGINS");
  EXPECT_EQ(settings::ClientAllowedOrigins(),
            (std::vector<std::string>{"http://localhost:8080", "http://127.0.0.1:8080"}));
  unsetenv("VISTREL_CAMERA");
  EXPECT_EQ(settings::CameraSource(), "auto");
  unsetenv("VISTREL_SYNTHETIC_CAMERA_NOISE");
  EXPECT_FALSE(settings::SyntheticCameraNoise());
}

TEST(Settings, OnlyOneTurnsTheSyntheticCameraNoiseOn) {
  for (const char* value : {"1", "0", "yes", ""}) {
    setenv("VISTREL_SYNTHETIC_CAMERA_NOISE", value, 1);
    EXPECT_EQ(settings::SyntheticCameraNoise(), std::string(value) == "1") << value;
  }
  unsetenv("VISTREL_SYNTHETIC_CAMERA_NOISE");
}

TEST(Settings, EnvironmentOverridesTheDefaults) {
  setenv("VISTREL_CLIENT_ORIGINS", "http://a:1,,http://b:2", 1);
  setenv("VISTREL_SHARED_ROOT", "/tmp/shared-root", 1);
  EXPECT_EQ(settings::ClientAllowedOrigins(), (std::vector<std::string>{"http://a:1", "http://b:2"}));
  EXPECT_EQ(settings::SharedFolderRoot(), "/tmp/shared-root");
  unsetenv("VISTREL_CLIENT_ORIGINS");
  unsetenv("VISTREL_SHARED_ROOT");
}

TEST(Settings, HttpTimeoutsTakeOnlyPositiveWholeNumbers) {
  const struct {
    const char* value;
    long expected;
  } cases[] = {{nullptr, 15}, {"3", 3}, {"0", 15}, {"-2", 15}, {"5s", 15}, {"", 15}};
  for (const auto& c : cases) {
    if (c.value != nullptr)
      setenv("VISTREL_HTTP_CONNECT_TIMEOUT", c.value, 1);
    else
      unsetenv("VISTREL_HTTP_CONNECT_TIMEOUT");
    EXPECT_EQ(settings::HttpConnectTimeoutSeconds(), c.expected) << (c.value ? c.value : "(unset)");
  }
  unsetenv("VISTREL_HTTP_CONNECT_TIMEOUT");
  EXPECT_EQ(settings::HttpStallTimeoutSeconds(), 60);
}

}  // namespace
