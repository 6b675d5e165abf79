// A thread-safe queue of owned items and a pool of worker threads that drain
// it in arrival order. Host threads push and remove items while the workers
// take them, so every call may come from any thread.
//
// The counting wait is a condition variable over the queue itself: a waiter
// goes on once an item is queued, so the number of items it waits for is
// always the number in the list (nothing can be counted twice or lost).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

template <typename T>
class ThreadPool;

// One node of a List. Destroying a node frees only the node, never its item.
template <typename T>
struct Link {
  explicit Link(T* item) : data(item) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  virtual ~Link() = default;

  T* data;
  Link* prev = nullptr;
  Link* next = nullptr;
};

// A FIFO of items allocated with new. The list owns an item from a
// successful push until it is handed out (to a worker or by removeIf);
// clear(), close() and the destructor delete the items still queued. A NULL
// item may be queued: the worker that takes it ends. Once closed, the list
// stays empty and refuses items. The list must outlive every call on it.
template <typename T>
class List {
 public:
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  // Closes the list.
  virtual ~List() { close(); }

  // Appends item at the tail and wakes the waiters. True when it was queued:
  // the list owns it now. False when the list is closed or no node could be
  // allocated; the caller keeps item.
  bool push(T* item) {
    std::unique_ptr<Link<T>> link;
    try {
      link = std::make_unique<Link<T>>(item);
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    link->prev = tail_;
    if (tail_ != nullptr) {
      tail_->next = link.get();
    } else {
      head_ = link.get();
    }
    tail_ = link.release();
    queued_.notify_all();
    return true;
  }

  // Removes the oldest queued item for which predicate(const T& item,
  // const Arg& argument) holds and hands it out through *out; the caller owns
  // it then. NULL items never match: they are not the caller's to take. With
  // wait, first blocks until the list holds an item (any item) or is closed.
  // Answers 1 when an item was removed; else 0, with *out NULL. predicate
  // runs under the list's lock and must not call the list.
  template <typename Arg, typename Predicate>
  int removeIf(T** out, const Arg& argument, Predicate predicate, bool wait) {
    *out = nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait) queued_.wait(lock, [this] { return head_ != nullptr || closed_; });
    for (Link<T>* link = head_; link != nullptr; link = link->next) {
      if (link->data != nullptr && predicate(std::as_const(*link->data), argument)) {
        *out = Unlink(link);
        return 1;
      }
    }
    return 0;
  }

  // Deletes every queued item.
  void clear() { Destroy(Detach(false)); }

  // Deletes every queued item, refuses further items and wakes every waiter:
  // a waiting removeIf answers 0 and the workers end. For good.
  void close() { Destroy(Detach(true)); }

 private:
  friend class ThreadPool<T>;

  // The worker's take: blocks until an item is queued or the list is closed.
  // False when closed; else the head item (possibly NULL) is handed out.
  bool TakeHead(T** out) {
    std::unique_lock<std::mutex> lock(mutex_);
    queued_.wait(lock, [this] { return head_ != nullptr || closed_; });
    if (head_ == nullptr) return false;
    *out = Unlink(head_);
    return true;
  }

  // Under mutex_: takes link out of the chain, frees it and answers its item.
  T* Unlink(Link<T>* link) {
    std::unique_ptr<Link<T>> node(link);
    if (node->prev != nullptr) {
      node->prev->next = node->next;
    } else {
      head_ = node->next;
    }
    if (node->next != nullptr) {
      node->next->prev = node->prev;
    } else {
      tail_ = node->prev;
    }
    return node->data;
  }

  // Empties the list (closing it too when close) and answers the old chain,
  // which the caller frees without the lock held: an item's destructor may
  // take locks of its own.
  Link<T>* Detach(bool close) {
    std::lock_guard<std::mutex> lock(mutex_);
    Link<T>* chain = head_;
    head_ = nullptr;
    tail_ = nullptr;
    if (close && !closed_) {
      closed_ = true;
      queued_.notify_all();
    }
    return chain;
  }

  // Frees a detached chain with its items.
  static void Destroy(Link<T>* chain) {
    while (chain != nullptr) {
      std::unique_ptr<Link<T>> node(chain);
      chain = node->next;
      std::unique_ptr<T> item(node->data);
    }
  }

  std::mutex mutex_;                // guards everything below
  std::condition_variable queued_;  // an item was queued, or the list closed
  Link<T>* head_ = nullptr;         // the chain owns its links and their items
  Link<T>* tail_ = nullptr;
  bool closed_ = false;
};

// Worker threads that take the items of queue() in arrival order and call
// the work function with each; the work function owns the item from then on
// and must free it. Items are pushed (and cancelled) through queue().
template <typename T>
class ThreadPool {
 public:
  using WorkFunction = std::function<void(T*)>;

  // Starts `workers` threads; one that cannot be started is left out. work
  // runs on the workers, at most `workers` items at a time. It should not
  // throw: an exception is dropped and the worker takes the next item.
  ThreadPool(WorkFunction work, int32_t workers) : work_(std::move(work)) {
    if (workers > 0) threads_.reserve(static_cast<size_t>(workers));
    for (int32_t i = 0; i < workers; ++i) {
      try {
        threads_.emplace_back([this] { WorkerThread(); });
      } catch (...) {
        // No thread (std::system_error) or no memory for its start.
      }
    }
  }
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Closes the queue (the items still queued are deleted and never run),
  // then joins every worker once it has finished the item it runs. There is
  // no time limit and no thread is ever killed: whoever owns the pool makes
  // running work end first. Must not run on one of the pool's own workers.
  virtual ~ThreadPool() {
    queue_.close();
    for (std::thread& thread : threads_) thread.join();
  }

  List<T>& queue() { return queue_; }

 private:
  // Runs items until the queue hands out NULL or closes. No exception may
  // leave a thread body: one from work_ is dropped (the item was work_'s),
  // one from the queue's lock ends this worker.
  void WorkerThread() noexcept {
    try {
      T* item = nullptr;
      while (queue_.TakeHead(&item) && item != nullptr) {
        try {
          work_(item);
        } catch (...) {
        }
      }
    } catch (...) {
    }
  }

  WorkFunction work_;
  List<T> queue_;
  std::vector<std::thread> threads_;  // declared last: started once the rest exists
};
