// The one translation unit that compiles asio's implementation.
#include <asio/impl/src.hpp>
