// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/writer_thread.h"

#include <algorithm>
#include <utility>

namespace kelvora::recorder {

WriterThread::WriterThread(BlockWriter& writer, std::function<void()> written, size_t spares)
    : writer_(writer), written_(std::move(written)), spares_(spares) {
  for (size_t i = 0; i < spares; ++i) {
    made_.push_back(std::make_unique<RecordBuffer>());
    free_.push_back(made_.back().get());
  }
}

WriterThread::~WriterThread() { Stop(); }

void WriterThread::Start(size_t backlogBytes) {
  Stop();
  std::lock_guard lock(mutex_);
  // Every block is free again. What an earlier stall made beyond the spares
  // goes, so that its memory is not held for the rest of the run.
  if (made_.size() > spares_) {
    made_.resize(spares_);
    free_.clear();
    for (const auto& block : made_) free_.push_back(block.get());
  }
  // Room for every block the limit allows, made once per recording: the
  // frame path only moves pointers.
  limit_ = std::max<size_t>(backlogBytes / kRecordBlockBytes, 1);
  ring_.assign(limit_, Job{});
  free_.reserve(std::max(limit_, made_.size()));
  made_.reserve(std::max(limit_, made_.size()));
  head_ = waiting_ = 0;
  busy_ = stop_ = false;
  outcomes_ = {};
  thread_ = std::thread([this] { Run(); });
}

void WriterThread::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool WriterThread::HandOver(int stream, RecordBuffer& fill) {
  std::unique_lock lock(mutex_);
  if (waiting_ + (busy_ ? 1 : 0) >= limit_) return false;
  RecordBuffer* spare = nullptr;
  if (!free_.empty()) {
    spare = free_.back();
    free_.pop_back();
  } else {
    // The pool grows by one block: the disk is slower than the samples
    // come for now.
    made_.push_back(std::make_unique<RecordBuffer>());
    spare = made_.back().get();
  }
  std::swap(fill, *spare);
  ring_[(head_ + waiting_) % ring_.size()] = {stream, spare};
  ++waiting_;
  lock.unlock();
  wake_.notify_one();
  return true;
}

void WriterThread::Drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return waiting_ == 0 && !busy_; });
}

WriterThread::Outcomes WriterThread::Take() const {
  std::lock_guard lock(mutex_);
  return outcomes_;
}

size_t WriterThread::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_ + (busy_ ? 1 : 0);
}

void WriterThread::SetGate(WriteGate* gate) {
  std::lock_guard lock(mutex_);
  gate_ = gate;
}

void WriterThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return waiting_ > 0 || stop_; });
    // The end comes only after every block handed over.
    if (waiting_ == 0) return;
    const Job job = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --waiting_;
    busy_ = true;
    WriteGate* gate = gate_;
    lock.unlock();

    if (gate) gate->BeforeBlock();
    const BlockOutcome outcome = writer_.WriteBlock(job.stream, *job.block);

    lock.lock();
    free_.push_back(job.block);
    busy_ = false;
    switch (outcome) {
      case BlockOutcome::Written:
        ++outcomes_.written;
        break;
      case BlockOutcome::Failed:
        if (!outcomes_.fault) outcomes_.fault = writer_.Fault();
        break;
      case BlockOutcome::Full:
        outcomes_.full = true;
        break;
      case BlockOutcome::Skipped:
        break;
    }
    idle_.notify_all();
    if (written_) {
      lock.unlock();
      written_();
      lock.lock();
    }
  }
}

}  // namespace kelvora::recorder
