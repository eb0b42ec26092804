#include "agent/KnownSenders.h"

#include <algorithm>

namespace {

bool Same(const std::set<DatagramSource>& one, const std::set<DatagramSource>& other) {
  return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                    [](const DatagramSource& a, const DatagramSource& b) { return !(a < b) && !(b < a); });
}

}  // namespace

bool KnownSenders::Replace(std::set<DatagramSource> endpoints, std::set<std::string> serviceAddresses) {
  std::set<std::string> addresses = serviceAddresses;
  for (const DatagramSource& endpoint : endpoints) addresses.insert(endpoint.address);
  std::lock_guard<std::mutex> lock(mutex_);
  if (Same(endpoints, endpoints_) && serviceAddresses == serviceAddresses_) return false;
  endpoints_.swap(endpoints);
  serviceAddresses_.swap(serviceAddresses);
  addresses_.swap(addresses);
  return true;
}

bool KnownSenders::IsKnownEndpoint(const DatagramSource& source) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return endpoints_.count(source) > 0 || serviceAddresses_.count(source.address) > 0;
}

bool KnownSenders::IsKnownAddress(const std::string& address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return addresses_.count(address) > 0;
}

std::set<std::string> KnownSenders::Addresses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return addresses_;
}
