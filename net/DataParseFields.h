#pragma once
#include <cstdint>

// C++ has no field reflection: a structure that DataParse serializes lists its fields here, in wire
// order. `Pet` is the declared element count of an array field (what a MyTypeAttribute carries).
template <auto Member, int32_t Pet = 0>
struct Field {
  static constexpr auto member = Member;
  static constexpr int32_t pet = Pet;
};

template <class... F>
struct FieldList {};

// Given for every serializable structure: `Name` (its full name) and `Fields` (a FieldList).
template <class T>
struct StructFields;

template <class T>
concept DescribedStruct = requires { typename StructFields<T>::Fields; };
