// The two precision families every set-up test runs against:
//
//   template <class T> class AmgSomething : public amgtest::AmgTest {};
//   TYPED_TEST_SUITE(AmgSomething, amgtest::Families);
//   ... if constexpr (amgtest::kSingle<T>) the S routine, else the D routine
#pragma once

#include <gtest/gtest.h>

#include <type_traits>

#include "front/tests/amgfix.h"
#include "setup/prec.h"

namespace amgtest {

using Families = ::testing::Types<float, double>;

template <class T>
constexpr bool kSingle = std::is_same_v<T, float>;

template <class T>
using OtherFamily = std::conditional_t<kSingle<T>, double, float>;

// The value arrays of family T.
template <class T>
amg::HierValuesGroup<T>& values() {
  return amg::AmgPrec<T>::values(amg::amgContext());
}

}  // namespace amgtest
