// Formatted statements on units and internal texts, in the form routine code writes them:
//
//   WRITE(IOUT, "(1X,I5,3D20.12)", n, x, y, z);
//   WRITE(IOUT, "(10I5)", arr(ia, n));                  // implied loop over an array
//   WRITE(IOUT, "(20I6)", arr(&IA(i, 1), m, lda));      // one row of a column-major matrix
//   WRITENA(6, "(A)", "Select : ");                     // no line end (prompts)
//   int ios = READ(IINP, "(7I10,2I5)", MODEX, NSOLVE, NSN, NELTOT, NSNMAX, NELMAX, KMODEL,
//                  MAXCON, NCNODE);                      // 0, IOS_END or an error
//   READ(IINP, "(A80)", ftext(TITLE, 80));               // fixed-length, blank-padded text
//   WRITE(text, "(I10)", k);                             // internal text (std::string)
//   READ(std::string_view(buf, 38), "(D38.0)", value);
//
// The edit list may be a literal, a runtime string or a cached EditList. The rules of the
// edit descriptors are described in editlist.h; the unit operations in units.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "unitio/editlist.h"
#include "unitio/units.h"

namespace unitio {

// An array section: n elements, `stride` elements apart.
template <class T>
struct ArrRef {
  T* p;
  int64_t n;
  int64_t stride;
};
template <class T>
ArrRef<T> arr(T* p, int64_t n, int64_t stride = 1) {
  return {p, n, stride};
}

// A fixed-length text of `len` characters (Fortran CHARACTER*len): written as it stands,
// read blank-padded. ftextarr: n such texts one after the other.
struct FText {
  char* p;
  int64_t len;
  int64_t n = 1;
};
struct CText {
  const char* p;
  int64_t len;
  int64_t n = 1;
};
inline FText ftext(char* p, int64_t len) { return {p, len, 1}; }
inline CText ftext(const char* p, int64_t len) { return {p, len, 1}; }
inline FText ftextarr(char* p, int64_t len, int64_t n) { return {p, len, n}; }
inline CText ftextarr(const char* p, int64_t len, int64_t n) { return {p, len, n}; }

namespace detail {

template <class T>
constexpr Item::Kind numKind() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, float>) return Item::R32;
  else if constexpr (std::is_same_v<U, double>) return Item::R64;
  else {
    static_assert(std::is_integral_v<U> && !std::is_same_v<U, bool> && std::is_signed_v<U>,
                  "I/O items are signed integers, float, double, texts or arrays of them");
    if constexpr (sizeof(U) == 1) return Item::I8;
    else if constexpr (sizeof(U) == 2) return Item::I16;
    else if constexpr (sizeof(U) == 4) return Item::I32;
    else return Item::I64;
  }
}

template <class T>
Item itemOf(const T& v) {
  using U = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr (std::is_same_v<U, std::string>) {
    return {Item::Text, const_cast<char*>(v.data()), 1, 1, static_cast<int64_t>(v.size())};
  } else if constexpr (std::is_same_v<U, std::string_view>) {
    return {Item::Text, const_cast<char*>(v.data()), 1, 1, static_cast<int64_t>(v.size())};
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    return {Item::Text, const_cast<char*>(v), 1, 1, static_cast<int64_t>(std::strlen(v))};
  } else if constexpr (std::is_array_v<U>) {
    static_assert(std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>,
                  "only character arrays are items; pass other arrays with arr()");
    return {Item::Text, const_cast<char*>(&v[0]), 1, 1,
            static_cast<int64_t>(strnlen(&v[0], sizeof(U)))};
  } else if constexpr (std::is_same_v<U, FText>) {
    return {Item::FixText, v.p, v.n, 1, v.len};
  } else if constexpr (std::is_same_v<U, CText>) {
    return {Item::FixText, const_cast<char*>(v.p), v.n, 1, v.len};
  } else if constexpr (requires { v.stride; v.n; v.p; }) {
    using E = std::remove_pointer_t<decltype(v.p)>;
    return {numKind<E>(), const_cast<std::remove_cv_t<E>*>(v.p), v.n, v.stride, 0};
  } else {
    return {numKind<U>(), const_cast<U*>(&v), 1, 1, 0};
  }
}

template <class T>
Item refOf(T&& v) {
  using U = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr (std::is_same_v<U, std::string>) {
    static_assert(!std::is_const_v<std::remove_reference_t<T>>, "READ needs a writable string");
    return {Item::StdString, &v, 1, 1, 0};
  } else if constexpr (std::is_same_v<U, FText>) {
    return {Item::FixText, v.p, v.n, 1, v.len};
  } else if constexpr (requires { v.stride; v.n; v.p; }) {
    using E = std::remove_pointer_t<decltype(v.p)>;
    static_assert(!std::is_const_v<E>, "READ needs a writable array");
    return {numKind<E>(), v.p, v.n, v.stride, 0};
  } else {
    static_assert(std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>,
                  "READ items must be variables");
    return {numKind<U>(), &v, 1, 1, 0};
  }
}

int writeUnit(int unit, const EditList& fmt, const Item* items, int n, bool advance);
int readUnit(int unit, const EditList& fmt, const Item* items, int n);
int writeText(std::string& text, const EditList& fmt, const Item* items, int n);
int writeFixText(char* p, int64_t len, const EditList& fmt, const Item* items, int n);
int readText(std::string_view text, const EditList& fmt, const Item* items, int n);

template <class... A>
struct Items {
  Item v[sizeof...(A) > 0 ? sizeof...(A) : 1];
};

}  // namespace detail

// ---- units ----
template <class... A>
int WRITE(int unit, const EditList& fmt, const A&... a) {
  detail::Items<A...> it{{detail::itemOf(a)...}};
  return detail::writeUnit(unit, fmt, it.v, sizeof...(A), true);
}
template <class... A>
int WRITE(int unit, std::string_view fmt, const A&... a) {
  return WRITE(unit, editList(fmt), a...);
}
// Write without a line end: the next write to the unit continues the line.
template <class... A>
int WRITENA(int unit, const EditList& fmt, const A&... a) {
  detail::Items<A...> it{{detail::itemOf(a)...}};
  return detail::writeUnit(unit, fmt, it.v, sizeof...(A), false);
}
template <class... A>
int WRITENA(int unit, std::string_view fmt, const A&... a) {
  return WRITENA(unit, editList(fmt), a...);
}
template <class... A>
int READ(int unit, const EditList& fmt, A&&... a) {
  detail::Items<A...> it{{detail::refOf(std::forward<A>(a))...}};
  return detail::readUnit(unit, fmt, it.v, sizeof...(A));
}
template <class... A>
int READ(int unit, std::string_view fmt, A&&... a) {
  return READ(unit, editList(fmt), std::forward<A>(a)...);
}

// ---- internal texts: one record ----
// Into a std::string: the text becomes the record. Into a fixed-length text: the record is
// blank-padded to its length; a longer record is IOS_INTERNAL.
template <class... A>
int WRITE(std::string& text, const EditList& fmt, const A&... a) {
  detail::Items<A...> it{{detail::itemOf(a)...}};
  return detail::writeText(text, fmt, it.v, sizeof...(A));
}
template <class... A>
int WRITE(std::string& text, std::string_view fmt, const A&... a) {
  return WRITE(text, editList(fmt), a...);
}
template <class... A>
int WRITE(FText text, const EditList& fmt, const A&... a) {
  detail::Items<A...> it{{detail::itemOf(a)...}};
  return detail::writeFixText(text.p, text.len, fmt, it.v, sizeof...(A));
}
template <class... A>
int WRITE(FText text, std::string_view fmt, const A&... a) {
  return WRITE(text, editList(fmt), a...);
}
// From a text: reading beyond its one record is IOS_END.
template <class... A>
int READ(std::string_view text, const EditList& fmt, A&&... a) {
  detail::Items<A...> it{{detail::refOf(std::forward<A>(a))...}};
  return detail::readText(text, fmt, it.v, sizeof...(A));
}
template <class... A>
int READ(std::string_view text, std::string_view fmt, A&&... a) {
  return READ(text, editList(fmt), std::forward<A>(a)...);
}

// Number of records that the last READ or WRITE statement of this thread went through.
int lastRecordCount();

}  // namespace unitio
