// Worker tasks: one web request each, carried by the agent's worker pool.

#include "agent/WorkerTask.h"

#include "agent/ClientCoreAgent.h"
#include "common/base/Log.h"

namespace {

constexpr uint8_t HOST_REGISTRATION_RESULT = 175;
constexpr uint8_t kSignallingDatatype = 2;

}  // namespace

bool ClientCoreAgent::StartWorkerTask(uint8_t type, std::unique_ptr<UserContactInfos> user, const std::string& text1,
                                      const std::string& text2, int32_t value1, int32_t value2, int32_t value3,
                                      int32_t value4) {
  auto task = MakeWorkerTaskContext(type, text1, text2, value1, value2, value3, value4);
  task->user = std::move(user);
  if (type == WTASK_REPORT_LOGFILE) {
    task->exclusive = logUploadSlot_.TryTake();
    if (!task->exclusive) {
      LogToFile("a+", LogPath(), " UserLogfileReport skipped: the last upload still runs ");
      return false;
    }
  }
  return SubmitWorkerTask(std::move(task));
}

bool ClientCoreAgent::StartReportTask(bool critical, std::string report, const std::string& requestName,
                                      int32_t value1, int32_t value2, int32_t value3, int32_t value4) {
  auto task = MakeWorkerTaskContext(critical ? WTASK_REPORT_SESSION_INFOS_CRITICAL : WTASK_REPORT_SESSION_INFOS,
                                    requestName, "", value1, value2, value3, value4);
  task->report = std::move(report);
  return SubmitWorkerTask(std::move(task));
}

std::unique_ptr<WorkerTaskContext> ClientCoreAgent::MakeWorkerTaskContext(uint8_t type, const std::string& text1,
                                                                          const std::string& text2, int32_t value1,
                                                                          int32_t value2, int32_t value3,
                                                                          int32_t value4) {
  auto task = std::make_unique<WorkerTaskContext>();
  task->agent = this;
  task->type = type;
  task->text1 = text1;
  task->text2 = text2;
  task->value1 = value1;
  task->value2 = value2;
  task->value3 = value3;
  task->value4 = value4;
  task->created = now_();
  return task;
}

bool ClientCoreAgent::SubmitWorkerTask(std::unique_ptr<WorkerTaskContext> task) {
  task->snapshot = MakeWebSettingsSnapshot(Builder());
  if (workerTaskObserver_) workerTaskObserver_(*task);
  // The pool drops (and logs) a task that finds no room: many tasks start on
  // behalf of datagrams from peers.
  const uint8_t type = task->type;
  return workerPool_->Submit(type, MakeWorkerPoolTask([this, owned = std::move(task)] { WorkerTask(*owned); }));
}

void ClientCoreAgent::WorkerTask(WorkerTaskContext& task) {
  if (!task.snapshot) return;
  if (task.type == WTASK_HOST_REGISTRATION)
    RunHostRegistration(task);
  else
    RunWebRequestTask(task);
}

// The result goes straight to the application from this thread (the
// controller's control queue has a lock of its own for it), and the manager
// thread is woken to dispatch it.
void ClientCoreAgent::RunHostRegistration(WorkerTaskContext& task) {
  job_unit_context result;
  result.message_code = HOST_REGISTRATION_RESULT;
  result.datatype = kSignallingDatatype;
  result.Sender_ID = static_cast<uint32_t>(task.value1);
  result.Receiver_ID = static_cast<uint32_t>(task.value1);
  if (Builder().WebTaskValue() >= 0) {
    std::string errorText;
    if (!RegisterMyHosts(task.snapshot.get(), task.text1, errorText)) {
      Builder().ReportWebServerError("HOST REGISTRATION ERROR ");
      result.abort = true;
    }
  }
  result.created = now_();
  callback_(0, &result, context_);
  SignalArrival();
}
