#pragma once
#include <type_traits>
#include <vector>

namespace LuaBind {

// As the last parameter of a bound function: the rest of the call's arguments, each checked as T at
// its own position (Value takes anything, nil included). As a result: one script result per element.
template <class T>
class Varargs : public std::vector<T> {
 public:
  using std::vector<T>::vector;
};

template <class T>
struct IsVarargs : std::false_type {};
template <class T>
struct IsVarargs<Varargs<T>> : std::true_type {};

}  // namespace LuaBind
