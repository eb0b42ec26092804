#include "IncomingMessageList.h"

#include <cstdlib>

#include "RecursiveMutex.h"

IncomingMessageList::IncomingMessageList() { CreateRecursiveMutex(&mutex_, " CoreAgent::Create inMsgMutex "); }

IncomingMessageList::~IncomingMessageList() {
  for (job_unit_context& job : messages_) std::free(job.data_buffer);
  DestroyMutex(&mutex_);
}

bool IncomingMessageList::Push(const job_unit_context& job) {
  MutexGuard guard(&mutex_, "Get TaskMutex");
  if (guard.Held()) {
    try {
      messages_.push_back(job);
      return true;
    } catch (...) {
    }
  }
  std::free(job.data_buffer);
  return false;
}

std::list<job_unit_context> IncomingMessageList::TakeAll() {
  std::list<job_unit_context> taken;
  MutexGuard guard(&mutex_, "Get inMsgMutex");
  if (guard.Held()) taken.swap(messages_);
  return taken;
}
