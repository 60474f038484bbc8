#pragma once
// Independent pieces of work spread over a few threads: reading many files at once, so that a
// list of hundreds of games is read in a fraction of the time one thread takes.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace tarvos {

// Calls work(i) once for every i in [0, count), on the calling thread and on at most
// threads - 1 others, and returns once every call has returned. The calls may run at the same
// time and in any order: work must touch nothing that another call changes. An exception a
// call throws is thrown again here, once all have ended. Builds without threads (the web page)
// make every call on the calling thread, in order.
void forEachIndexInParallel(std::size_t count, std::size_t threads,
                            const std::function<void(std::size_t)>& work);

// How many threads are worth using for count pieces of work of about the same small size (a
// file to read): none beyond the processor's cores, at most four, and at least 16 pieces for
// each, so that a few pieces never pay for starting a thread.
std::size_t threadsForPieces(std::size_t count);

// One piece of work started on a thread of its own, so that the caller goes on with something
// else meanwhile (a window being made while files are read). wait() returns once the work has
// ended, and throws again what the work threw; the destructor waits too, and throws nothing.
// The work runs once. Builds without threads, and a process that can start no more threads,
// do the work in wait() instead.
class WorkAhead {
public:
  explicit WorkAhead(std::function<void()> work);
  ~WorkAhead();
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

  void wait();

private:
  struct Thread;
  void run();

  std::function<void()> work_;  // empty once it has run
  std::unique_ptr<Thread> thread_;
  std::exception_ptr failure_;
};

}  // namespace tarvos
