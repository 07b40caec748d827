#pragma once

#include <expected>
#include <utility>

// Propagates the error of a std::expected out of the enclosing function, which
// must return a std::expected whose error type is constructible from it.
// Evaluates to the held value otherwise. (GNU statement expression.)
#define BV_TRY(...)                                                        \
  ({                                                                       \
    auto&& bv_try_result_ = (__VA_ARGS__);                                 \
    if (!bv_try_result_.has_value())                                       \
      return std::unexpected(std::move(bv_try_result_).error());           \
    std::move(bv_try_result_).value();                                     \
  })

// Like BV_TRY, but wraps the error first: BV_TRY_MAP(expr, [](auto e){...}).
#define BV_TRY_MAP(expr, wrap)                                             \
  ({                                                                       \
    auto&& bv_try_result_ = (expr);                                        \
    if (!bv_try_result_.has_value())                                       \
      return std::unexpected(wrap(std::move(bv_try_result_).error()));     \
    std::move(bv_try_result_).value();                                     \
  })
