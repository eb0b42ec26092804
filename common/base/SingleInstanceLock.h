#pragma once
// One running copy of a program per user: an advisory lock on a lock file of
// the program's own kind. The kernel keeps the lock while the descriptor is
// open and drops it when the process ends, however it ends, so a copy that
// crashed never holds the next one back. The holder writes its process id into
// the file, so that a refused copy can name the process that runs. The file
// itself stays behind: only the lock tells whether a copy runs.

#include <sys/types.h>

#include <string>

class SingleInstanceLock {
 public:
  enum class Outcome {
    kAcquired,       // this process is the one copy
    kHeldElsewhere,  // another process holds the lock: see HolderPid
    kFailed,         // no lock could be taken at all: see Error
  };

  // The lock file is `folder`/`kind`.<real user id>.lock: per user even in a
  // folder that all users of the machine share. Nothing is opened yet.
  SingleInstanceLock(const std::string& folder, const std::string& kind);
  // Gives the lock up; the file stays.
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // Takes the lock when nobody holds it, without waiting. A copy that finds it
  // held changes nothing in the file. The descriptor is not handed on to the
  // programs this process starts.
  Outcome Acquire();

  // The holder's process id after kHeldElsewhere; 0 when the file named none.
  pid_t HolderPid() const { return holderPid_; }
  // The file and the system's reason after kFailed.
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }

 private:
  Outcome Fail(const std::string& reason);
  void WriteOwnPid() const;
  pid_t ReadHolderPid() const;

  std::string path_;
  int descriptor_ = -1;
  pid_t holderPid_ = 0;
  std::string error_;
};

// Takes `lock` for `program` before the program touches any of its logs.
// False when another copy of the program holds it: that is said on standard
// error and, when `refusalLogPath` is not empty, appended to that log; the
// caller then ends without touching anything else. A lock that cannot be
// taken at all (no folder, a file that is not ours) is said on standard error
// and the program runs on without the guard, as it runs on without its logs.
bool ClaimOnlyRunningCopy(SingleInstanceLock& lock, const std::string& program, const std::string& refusalLogPath);
