#pragma once

#include <ovra/interface.hpp>
#include <ovra/sequence.hpp>

#include <cstring>
#include <memory>
#include <type_traits>

namespace ovra {

class Exception;

template <>
struct TypeOf<Any> {
    static const Type& get() {
        static const Type type = Type::get(TypeClass::Any, "any");
        return type;
    }
};

// A typed value container. Scalars are stored inline; everything else is held
// in a shared, immutable box, so copying an Any never deep-copies.
class OVRA_PUBLIC Any {
public:
    union Scalar {
        bool b;
        std::int8_t i8;
        std::int16_t i16;
        std::uint16_t u16;
        std::int32_t i32;
        std::uint32_t u32;
        std::int64_t i64;
        std::uint64_t u64;
        float f;
        double d;
    };

    Any() noexcept = default;
    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
    Any(const T& value) { assign(value); }

    const Type& getValueType() const noexcept { return type_; }
    bool hasValue() const noexcept { return type_.typeClass() != TypeClass::Void; }
    void clear() noexcept { *this = Any(); }

    // Extraction by the host's widening rules; false (target untouched) when
    // the content does not extract as T.
    template <typename T>
    bool extract(T& target) const;
    template <typename T>
    bool has() const { T probe{}; return extract(probe); }
    // The value as T, or a RuntimeException when it does not extract as T.
    template <typename T>
    T get() const;

    // Untyped access for the runtime's own helpers.
    const void* box() const noexcept { return box_.get(); }

    [[noreturn]] static void throwCannotExtract(const Type& from, const Type& to);

private:
    template <typename T>
    void assign(const T& value);

    Type type_;
    Scalar scalar_{};
    std::shared_ptr<const void> box_;

    template <typename T, typename Enable>
    friend struct AnyTraits;
};

// Per-type insertion and extraction. Primitive specialisations carry the
// widening table; structs and sequences match their exact type; exceptions
// match their type or a base; interfaces are asked through queryInterface.
template <typename T, typename Enable = void>
struct AnyTraits {
    static void insert(Type& type, Any::Scalar&, std::shared_ptr<const void>& box, const T& value) {
        type = typeOf<T>();
        box = std::make_shared<const T>(value);
    }
    static bool extract(const Type& type, const Any::Scalar&, const std::shared_ptr<const void>& box, T& target) {
        if (type != typeOf<T>()) return false;
        target = *static_cast<const T*>(box.get());
        return true;
    }
};

template <typename T>
inline void Any::assign(const T& value) { AnyTraits<T>::insert(type_, scalar_, box_, value); }

template <typename T>
inline bool Any::extract(T& target) const { return AnyTraits<T>::extract(type_, scalar_, box_, target); }

template <typename T>
inline T Any::get() const {
    T value{};
    if (!extract(value)) throwCannotExtract(type_, typeOf<T>());
    return value;
}

template <typename T>
inline bool operator>>=(const Any& any, T& target) { return any.extract(target); }

template <typename T>
inline Any makeAny(const T& value) { return Any(value); }

OVRA_PUBLIC bool operator==(const Any& a, const Any& b);
inline bool operator!=(const Any& a, const Any& b) { return !(a == b); }

namespace detail {
// Reads the stored scalar of a given type class as a wider integer or floating type.
template <typename Target>
bool widen(const Type& type, const Any::Scalar& s, Target& target, std::initializer_list<TypeClass> accepted);
}

#define OVRA_SCALAR_TRAITS(CppType, Member, ...)                                                               \
    template <>                                                                                                \
    struct AnyTraits<CppType> {                                                                                \
        static void insert(Type& type, Any::Scalar& s, std::shared_ptr<const void>& box, const CppType& v) {   \
            type = typeOf<CppType>();                                                                          \
            s.Member = v;                                                                                      \
            box.reset();                                                                                       \
        }                                                                                                      \
        static bool extract(const Type& type, const Any::Scalar& s, const std::shared_ptr<const void>&,        \
                            CppType& target) {                                                                 \
            return detail::widen(type, s, target, {__VA_ARGS__});                                              \
        }                                                                                                      \
    };

OVRA_SCALAR_TRAITS(bool, b, TypeClass::Boolean)
OVRA_SCALAR_TRAITS(std::int8_t, i8, TypeClass::Byte)
OVRA_SCALAR_TRAITS(std::int16_t, i16, TypeClass::Byte, TypeClass::Short, TypeClass::UnsignedShort)
OVRA_SCALAR_TRAITS(std::uint16_t, u16, TypeClass::Byte, TypeClass::Short, TypeClass::UnsignedShort)
OVRA_SCALAR_TRAITS(std::int32_t, i32, TypeClass::Byte, TypeClass::Short, TypeClass::UnsignedShort, TypeClass::Long,
                   TypeClass::UnsignedLong)
OVRA_SCALAR_TRAITS(std::uint32_t, u32, TypeClass::Byte, TypeClass::Short, TypeClass::UnsignedShort, TypeClass::Long,
                   TypeClass::UnsignedLong)
OVRA_SCALAR_TRAITS(std::int64_t, i64, TypeClass::Byte, TypeClass::Short, TypeClass::UnsignedShort, TypeClass::Long,
                   TypeClass::UnsignedLong, TypeClass::Hyper, TypeClass::UnsignedHyper)
OVRA_SCALAR_TRAITS(std::uint64_t, u64, TypeClass::Byte, TypeClass::Short, TypeClass::UnsignedShort, TypeClass::Long,
                   TypeClass::UnsignedLong, TypeClass::Hyper, TypeClass::UnsignedHyper)
OVRA_SCALAR_TRAITS(float, f, TypeClass::Byte, TypeClass::Short, TypeClass::UnsignedShort, TypeClass::Float)
OVRA_SCALAR_TRAITS(double, d, TypeClass::Byte, TypeClass::Short, TypeClass::UnsignedShort, TypeClass::Long,
                   TypeClass::UnsignedLong, TypeClass::Float, TypeClass::Double)
#undef OVRA_SCALAR_TRAITS

namespace detail {
template <typename Target>
bool widen(const Type& type, const Any::Scalar& s, Target& target, std::initializer_list<TypeClass> accepted) {
    const TypeClass from = type.typeClass();
    bool ok = false;
    for (TypeClass c : accepted) ok = ok || c == from;
    if (!ok) return false;
    switch (from) {
    case TypeClass::Boolean: target = static_cast<Target>(s.b); break;
    case TypeClass::Byte: target = static_cast<Target>(s.i8); break;
    case TypeClass::Short: target = static_cast<Target>(s.i16); break;
    case TypeClass::UnsignedShort: target = static_cast<Target>(s.u16); break;
    case TypeClass::Long: target = static_cast<Target>(s.i32); break;
    case TypeClass::UnsignedLong: target = static_cast<Target>(s.u32); break;
    case TypeClass::Hyper: target = static_cast<Target>(s.i64); break;
    case TypeClass::UnsignedHyper: target = static_cast<Target>(s.u64); break;
    case TypeClass::Float: target = static_cast<Target>(s.f); break;
    case TypeClass::Double: target = static_cast<Target>(s.d); break;
    default: return false;
    }
    return true;
}
} // namespace detail

// Interface references: stored as the XInterface of the interface's own
// subobject; extraction as another interface asks queryInterface.
template <typename I>
struct AnyTraits<Reference<I>> {
    static void insert(Type& type, Any::Scalar&, std::shared_ptr<const void>& box, const Reference<I>& value) {
        type = typeOf<I>();
        box = std::make_shared<const Reference<XInterface>>(static_cast<XInterface*>(value.get()));
    }
    static bool extract(const Type& type, const Any::Scalar&, const std::shared_ptr<const void>& box,
                        Reference<I>& target);
};

// Exceptions: the box holds the most derived object, reached through its base.
template <typename E>
struct AnyTraits<E, std::enable_if_t<std::is_base_of_v<Exception, E>>> {
    static void insert(Type& type, Any::Scalar&, std::shared_ptr<const void>& box, const E& value) {
        type = value.exceptionType();
        std::shared_ptr<const Exception> held = std::make_shared<const E>(value);
        box = held;
    }
    static bool extract(const Type& type, const Any::Scalar&, const std::shared_ptr<const void>& box, E& target) {
        if (type.typeClass() != TypeClass::Exception || !type.isAssignableTo(typeOf<E>())) return false;
        const E* held = dynamic_cast<const E*>(static_cast<const Exception*>(box.get()));
        if (!held) return false;
        target = *held;
        return true;
    }
};

template <typename T>
template <typename U>
Reference<T>::Reference(const Reference<U>& other, QueryTag) : Reference(static_cast<XInterface*>(other.get()), Query) {}

template <typename T>
Reference<T>::Reference(XInterface* object, QueryTag) : pointer_(nullptr) {
    if (!object) return;
    Any answer = object->queryInterface(typeOf<T>());
    if (answer.getValueType() == typeOf<T>()) {
        const auto* held = static_cast<const Reference<XInterface>*>(answer.box());
        pointer_ = static_cast<T*>(held->get());
        if (pointer_) pointer_->acquire();
    }
}

template <typename I>
bool AnyTraits<Reference<I>>::extract(const Type& type, const Any::Scalar&, const std::shared_ptr<const void>& box,
                                      Reference<I>& target) {
    if (type.typeClass() != TypeClass::Interface) return false;
    const auto* held = static_cast<const Reference<XInterface>*>(box.get());
    if (!held->is()) {
        target.clear();
        return true;
    }
    if (type == typeOf<I>()) {
        target = Reference<I>(static_cast<I*>(held->get()));
        return true;
    }
    Reference<I> asked(held->get(), Query);
    if (!asked.is()) return false;
    target = std::move(asked);
    return true;
}

} // namespace ovra

// Exceptions travel in an Any; their insertion needs the complete base class.
#include <ovra/exceptions.hpp>
