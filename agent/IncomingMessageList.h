#pragma once
// The agent's incoming message list: received datagrams, worker-task results,
// bridge requests and the agent's own posts, appended from any thread and
// taken whole by the manager thread's step.

#include <pthread.h>

#include <list>

#include "JobUnitContext.h"

class IncomingMessageList {
 public:
  IncomingMessageList();
  // Frees the buffers of the messages that nobody took.
  ~IncomingMessageList();
  IncomingMessageList(const IncomingMessageList&) = delete;
  IncomingMessageList& operator=(const IncomingMessageList&) = delete;

  // Appends a copy; the list takes over the data buffer. When the message
  // cannot be stored its buffer is freed and the result is false.
  bool Push(const job_unit_context& job);
  // Every message in arrival order; the list is left empty.
  std::list<job_unit_context> TakeAll();

 private:
  pthread_mutex_t mutex_;
  std::list<job_unit_context> messages_;
};
