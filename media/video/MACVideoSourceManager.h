#pragma once
// The camera source. This build has no camera layer yet: it captures nothing.
class MACVideoSourceManager {
 public:
  virtual ~MACVideoSourceManager() = default;
};
