// An object that lasts as long as the process: made as a static is (in the
// order of its file's statics), never destroyed. The end of the process lets
// go of what it holds, so none of these registers a destructor at start-up or
// runs one at exit, where none would have anything left to do.
#pragma once

#include <new>
#include <utility>

namespace runtime {

template <class T>
class Lasting {
 public:
  // Default-initialized, as a static's members are: an array member that no
  // initializer names keeps the zeros of its section, unwritten.
  Lasting() { ::new (static_cast<void*>(bytes_)) T; }
  template <class First, class... Rest>
  explicit Lasting(First&& first, Rest&&... rest) {
    ::new (static_cast<void*>(bytes_)) T(std::forward<First>(first), std::forward<Rest>(rest)...);
  }
  Lasting(const Lasting&) = delete;
  Lasting& operator=(const Lasting&) = delete;

  T& value() { return *std::launder(reinterpret_cast<T*>(bytes_)); }
  const T& value() const { return *std::launder(reinterpret_cast<const T*>(bytes_)); }

 private:
  alignas(T) unsigned char bytes_[sizeof(T)];
};

}  // namespace runtime
