#pragma once

#include <ovra/string.hpp>

#include <cstdint>

namespace ovra {

enum class TypeClass : std::uint8_t {
    Void,
    Boolean,
    Byte,          // signed 8-bit
    Short,         // signed 16-bit
    UnsignedShort,
    Long,          // signed 32-bit
    UnsignedLong,
    Hyper,         // signed 64-bit
    UnsignedHyper,
    Float,
    Double,
    String,
    Type,
    Any,
    Sequence,
    Struct,
    Exception,
    Interface,
};

struct TypeDescription;

// A runtime type descriptor. Descriptors are registered by name in the runtime
// once, so two Types are the same type exactly when they share a descriptor,
// also across components loaded at run time.
class OVRA_PUBLIC Type {
public:
    Type() noexcept; // void
    static Type get(TypeClass typeClass, const char* name, const Type* base = nullptr);
    static Type sequenceOf(const Type& element);

    TypeClass typeClass() const noexcept;
    const String& name() const noexcept;
    // The base type of an exception or interface type; void when none.
    Type base() const noexcept;
    // The element type of a sequence type; void otherwise.
    Type element() const noexcept;
    // True when this type is `other` or derives from it (exceptions).
    bool isAssignableTo(const Type& other) const noexcept;

    friend bool operator==(const Type& a, const Type& b) noexcept { return a.description_ == b.description_; }
    friend bool operator!=(const Type& a, const Type& b) noexcept { return a.description_ != b.description_; }

private:
    explicit Type(const TypeDescription* description) noexcept : description_(description) {}
    const TypeDescription* description_;
};

template <typename T>
struct TypeOf {
    static const Type& get() { return T::staticType(); }
};

template <typename T>
const Type& typeOf() { return TypeOf<T>::get(); }

#define OVRA_PRIMITIVE_TYPE(CppType, Class, Name)                             \
    template <>                                                               \
    struct TypeOf<CppType> {                                                  \
        static const Type& get() {                                            \
            static const Type type = Type::get(TypeClass::Class, Name);       \
            return type;                                                      \
        }                                                                     \
    };

OVRA_PRIMITIVE_TYPE(bool, Boolean, "boolean")
OVRA_PRIMITIVE_TYPE(std::int8_t, Byte, "byte")
OVRA_PRIMITIVE_TYPE(std::int16_t, Short, "short")
OVRA_PRIMITIVE_TYPE(std::uint16_t, UnsignedShort, "unsigned short")
OVRA_PRIMITIVE_TYPE(std::int32_t, Long, "long")
OVRA_PRIMITIVE_TYPE(std::uint32_t, UnsignedLong, "unsigned long")
OVRA_PRIMITIVE_TYPE(std::int64_t, Hyper, "hyper")
OVRA_PRIMITIVE_TYPE(std::uint64_t, UnsignedHyper, "unsigned hyper")
OVRA_PRIMITIVE_TYPE(float, Float, "float")
OVRA_PRIMITIVE_TYPE(double, Double, "double")
OVRA_PRIMITIVE_TYPE(String, String, "string")
OVRA_PRIMITIVE_TYPE(Type, Type, "type")

// Declares the static type of a struct, exception or interface in the host's
// dotted registration scheme: "com.vesk.orlin.<module>.<Name>".
#define OVRA_STRUCT_TYPE(Module, Name)                                                              \
    static const ::ovra::Type& staticType() {                                                       \
        static const ::ovra::Type type = ::ovra::Type::get(::ovra::TypeClass::Struct,               \
                                                           "com.vesk.orlin." Module "." #Name);     \
        return type;                                                                                \
    }

} // namespace ovra
