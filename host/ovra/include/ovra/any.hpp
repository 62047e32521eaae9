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

// A typed value container. Scalars and interface references are stored inline
// (a reference counts as one acquire); everything else is held in a shared,
// immutable box, so copying an Any never deep-copies.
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
        XInterface* x; // interface references: the interface's own XInterface subobject
    };

    Any() noexcept = default;
    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
    Any(const T& value) { assign(value); }
    Any(const Any& other) noexcept : type_(other.type_), scalar_(other.scalar_), box_(other.box_) {
        if (XInterface* x = heldInterface()) x->acquire();
    }
    // Leaves `other` empty.
    Any(Any&& other) noexcept : type_(other.type_), scalar_(other.scalar_), box_(std::move(other.box_)) {
        other.type_ = Type();
        other.scalar_ = Scalar{};
    }
    Any& operator=(const Any& other) noexcept {
        Any(other).swap(*this);
        return *this;
    }
    Any& operator=(Any&& other) noexcept {
        Any(std::move(other)).swap(*this);
        return *this;
    }
    ~Any() {
        if (XInterface* x = heldInterface()) x->release();
    }
    void swap(Any& other) noexcept {
        std::swap(type_, other.type_);
        std::swap(scalar_, other.scalar_);
        box_.swap(other.box_);
    }

    const Type& getValueType() const noexcept { return type_; }
    bool hasValue() const noexcept { return type_.typeClass() != TypeClass::Void; }
    void clear() noexcept { *this = Any(); }

    // Extraction by the host's widening rules; false (target untouched) when
    // the content does not extract as T.
    template <typename T>
    bool extract(T& target) const;
    // Whether the content extracts as T, without copying it out.
    template <typename T>
    bool has() const;
    // The value as T, or a RuntimeException when it does not extract as T.
    template <typename T>
    T get() const;

    // Untyped access for the runtime's own helpers: the box of a struct,
    // sequence, string, Type or exception (null for scalars and interfaces),
    // and the interface held (null unless the content is an interface reference).
    const void* box() const noexcept { return box_.get(); }
    XInterface* heldInterface() const noexcept {
        return type_.typeClass() == TypeClass::Interface ? scalar_.x : nullptr;
    }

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
    static bool accepts(const Type& type, const Any::Scalar&, const std::shared_ptr<const void>&) {
        return type == typeOf<T>();
    }
};

template <typename T>
inline void Any::assign(const T& value) { AnyTraits<T>::insert(type_, scalar_, box_, value); }

template <typename T>
inline bool Any::extract(T& target) const { return AnyTraits<T>::extract(type_, scalar_, box_, target); }

template <typename T>
inline bool Any::has() const { return AnyTraits<T>::accepts(type_, scalar_, box_); }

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
inline bool isOneOf(TypeClass c, std::initializer_list<TypeClass> accepted) {
    for (TypeClass a : accepted)
        if (a == c) return true;
    return false;
}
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
        static bool accepts(const Type& type, const Any::Scalar&, const std::shared_ptr<const void>&) {        \
            return detail::isOneOf(type.typeClass(), {__VA_ARGS__});                                           \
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
    if (!isOneOf(from, accepted)) return false;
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

// Interface references: stored inline as the XInterface of the interface's own
// subobject, with one reference; extraction as another interface asks
// queryInterface.
template <typename I>
struct AnyTraits<Reference<I>> {
    static void insert(Type& type, Any::Scalar& s, std::shared_ptr<const void>& box, const Reference<I>& value) {
        type = typeOf<I>();
        s.x = static_cast<XInterface*>(value.get());
        if (s.x) s.x->acquire();
        box.reset();
    }
    static bool extract(const Type& type, const Any::Scalar& s, const std::shared_ptr<const void>& box,
                        Reference<I>& target);
    // Asking the object is the only way to know.
    static bool accepts(const Type& type, const Any::Scalar& s, const std::shared_ptr<const void>& box) {
        Reference<I> probe;
        return extract(type, s, box, probe);
    }
};

// Exceptions: the box holds the most derived object, reached through its base;
// one handed over by a base reference is copied as what it really is.
template <typename E>
struct AnyTraits<E, std::enable_if_t<std::is_base_of_v<Exception, E>>> {
    static void insert(Type& type, Any::Scalar&, std::shared_ptr<const void>& box, const E& value) {
        auto held = value.clone(); // a std::shared_ptr<const Exception>
        type = held->exceptionType();
        box = std::move(held);
    }
    static bool extract(const Type& type, const Any::Scalar&, const std::shared_ptr<const void>& box, E& target) {
        if (type.typeClass() != TypeClass::Exception || !type.isAssignableTo(typeOf<E>())) return false;
        const E* held = dynamic_cast<const E*>(static_cast<const Exception*>(box.get()));
        if (!held) return false;
        target = *held;
        return true;
    }
    static bool accepts(const Type& type, const Any::Scalar&, const std::shared_ptr<const void>& box) {
        return type.typeClass() == TypeClass::Exception && type.isAssignableTo(typeOf<E>()) &&
               dynamic_cast<const E*>(static_cast<const Exception*>(box.get())) != nullptr;
    }
};

template <typename T>
template <typename U>
Reference<T>::Reference(const Reference<U>& other, QueryTag) : Reference(static_cast<XInterface*>(other.get()), Query) {}

template <typename T>
Reference<T>::Reference(XInterface* object, QueryTag) : pointer_(nullptr) {
    if (!object) return;
    const Any answer = object->queryInterface(typeOf<T>());
    if (answer.getValueType() == typeOf<T>()) {
        pointer_ = static_cast<T*>(answer.heldInterface());
        if (pointer_) pointer_->acquire();
    }
}

template <typename I>
bool AnyTraits<Reference<I>>::extract(const Type& type, const Any::Scalar& s, const std::shared_ptr<const void>&,
                                      Reference<I>& target) {
    if (type.typeClass() != TypeClass::Interface) return false;
    if (!s.x) {
        target.clear();
        return true;
    }
    if (type == typeOf<I>()) {
        target = Reference<I>(static_cast<I*>(s.x));
        return true;
    }
    Reference<I> asked(s.x, Query);
    if (!asked.is()) return false;
    target = std::move(asked);
    return true;
}

} // namespace ovra

// Exceptions travel in an Any; their insertion needs the complete base class.
#include <ovra/exceptions.hpp>
