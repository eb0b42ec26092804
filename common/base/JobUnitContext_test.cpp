#include "common/base/JobUnitContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <list>

namespace {

job_unit_context FullRecord() {
  job_unit_context job;
  job.group_timestamp = 1;
  job.session_ssrc = 2;
  job.Seqnumber = 3;
  job.Sender_ID = 4;
  job.Receiver_ID = 5;
  job.length = 6;
  job.created = 7;
  job.auxiliary_value = -1;
  job.socket = 9;
  job.fragment_count = 10;
  job.remote_port = 11;
  job.message_code = 12;
  job.datatype = 13;
  job.abort = true;
  job.handled = true;
  job.Str = "10.0.0.1";
  job.uname = "source-name";
  job.message_text = "text";
  job.context = &job;
  job.is_repeat = 255;
  return job;
}

TEST(JobUnitContext, CopyHeaderTakesTheHeaderOnly) {
  const job_unit_context source = FullRecord();
  job_unit_context copy;
  copy.CopyHeader(&source);
  EXPECT_EQ(copy.group_timestamp, 1u);
  EXPECT_EQ(copy.Receiver_ID, 5u);
  EXPECT_EQ(copy.created, 7);
  EXPECT_EQ(copy.fragment_count, 10);
  EXPECT_EQ(copy.remote_port, 11);
  EXPECT_EQ(copy.datatype, 13);
  EXPECT_EQ(copy.Str, "10.0.0.1");
  EXPECT_EQ(copy.length, 0u);
  EXPECT_EQ(copy.data_buffer, nullptr);
  EXPECT_FALSE(copy.abort);
  EXPECT_EQ(copy.message_text, "");
}

TEST(JobUnitContext, CopyFromTakesTheBufferButKeepsTheOwnUname) {
  job_unit_context source = FullRecord();
  source.data_buffer = static_cast<uint8_t*>(std::malloc(6));
  job_unit_context copy;
  copy.uname = "mine";
  copy.CopyFrom(&source);
  EXPECT_EQ(copy.data_buffer, source.data_buffer);
  EXPECT_EQ(copy.length, 6u);
  EXPECT_EQ(copy.auxiliary_value, -1);
  EXPECT_EQ(copy.context, source.context);
  EXPECT_EQ(copy.message_text, "text");
  EXPECT_EQ(copy.is_repeat, 255);
  EXPECT_TRUE(copy.abort && copy.handled);
  EXPECT_EQ(copy.uname, "mine");
  std::free(copy.data_buffer);
}

TEST(JobUnitContext, CopiesFromNullLeaveTheRecordUnchanged) {
  job_unit_context record = FullRecord();
  record.CopyHeader(nullptr);
  record.CopyFrom(nullptr);
  EXPECT_EQ(record.Sender_ID, 4u);
  EXPECT_EQ(record.uname, "source-name");
}

TEST(JobUnitContext, AListCopyOutlivesTheSendersRecordWithItsBuffer) {
  std::list<job_unit_context> queue;
  {
    job_unit_context message;
    message.data_buffer = static_cast<uint8_t*>(std::malloc(4));
    std::memcpy(message.data_buffer, "abc", 4);
    message.length = 4;
    queue.push_back(message);
  }
  EXPECT_STREQ(reinterpret_cast<char*>(queue.front().data_buffer), "abc");
  std::free(queue.front().data_buffer);
}

TEST(DumpJobDataContext, PrintsTheHeaderAsSignedNumbers) {
  job_unit_context record = FullRecord();
  record.group_timestamp = 0xFFFFFFFFu;
  std::string text = "start";
  DumpJobDataContext(record, text);
  EXPECT_EQ(text,
            "start\n-----JOB_DATA_CONTEXT----------\n\n abort: true\n group_timestamp: -1\n session_ssrc : 2"
            "\n Seqnumber : 3\n message_code : 12\n datatype : 13\n Sender_ID : 4\n Receiver_ID : 5"
            "\n Str: 10.0.0.1\n length : 6\n---------------\n");
}

}  // namespace
