// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one thread that formats and writes a recording's blocks, so that a
// slow or stalled disk never holds up the frame handler. A full record
// block is handed over whole: its buffers are swapped with a spare one from
// a pool made beforehand, so that the frame path allocates nothing (only a
// pool that must grow makes one more block). The blocks wait in the order
// they were filled and are written in that order, one after the other, by
// the block writer; what became of them is counted for the GUI thread,
// which ends the recording where the writer asks it to.
//
// The memory the waiting blocks may take is bounded, whatever the streams'
// rate: a hand-over that would take the blocks waiting (or being written)
// past it is refused, and the block stays where it is.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "recorder/block_writer.h"
#include "recorder/record_buffers.h"

namespace kelvora::recorder {

// A test's hold on the writer thread: called there before each block.
class WriteGate {
 public:
  virtual ~WriteGate() = default;
  virtual void BeforeBlock() = 0;
};

class WriterThread {
 public:
  // What the written blocks came to, in the order they were handed over.
  struct Outcomes {
    int64_t written = 0;  // blocks written whole, each followed by no end
    FileFault fault;      // the write that failed; nothing later is written
    bool full = false;    // a file took its last sample
  };

  // `writer` is used by the thread between Start and Stop only; `written`
  // is called on the writer thread after each block (a hint for the GUI
  // thread to look at the outcomes). `spares` blocks are made now.
  WriterThread(BlockWriter& writer, std::function<void()> written, size_t spares);
  ~WriterThread();
  WriterThread(const WriterThread&) = delete;
  WriterThread& operator=(const WriterThread&) = delete;

  // A recording begins: the blocks waiting (or being written) may take at
  // most `backlogBytes` of memory, and always one block.
  void Start(size_t backlogBytes);
  // Waits until every block handed over is written and ends the thread.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // Takes the full block in `fill` for writing as `stream`'s next, and
  // leaves an empty block in its place. False when the blocks waiting
  // fill the backlog's memory already: nothing is taken.
  bool HandOver(int stream, RecordBuffer& fill);
  // Waits until every block handed over is written.
  void Drain();
  Outcomes Take() const;
  // Blocks handed over and not yet written.
  size_t Waiting() const;

  void SetGate(WriteGate* gate);

 private:
  struct Job {
    int stream = 0;
    RecordBuffer* block = nullptr;
  };
  void Run();

  BlockWriter& writer_;
  std::function<void()> written_;
  const size_t spares_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;                     // a job, or the end
  std::condition_variable idle_;                     // a job done
  std::vector<std::unique_ptr<RecordBuffer>> made_;  // every block of the pool
  std::vector<RecordBuffer*> free_;
  std::vector<Job> ring_;  // jobs waiting, from head_ on
  size_t head_ = 0;
  size_t waiting_ = 0;
  bool busy_ = false;  // a job is being written
  bool stop_ = false;
  size_t limit_ = 0;  // blocks that may wait or be written
  Outcomes outcomes_;
  WriteGate* gate_ = nullptr;
  std::thread thread_;
};

}  // namespace kelvora::recorder
