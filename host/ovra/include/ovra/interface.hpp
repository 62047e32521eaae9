/*
 * Gives the component model its root interface and the counted pointer that manages objects
 * through it. An object is reached through XInterface, whose acquire and release keep its count,
 * and Reference pairs those calls through construction, copying and destruction. Moving from one
 * interface to an unrelated one goes through queryInterface, which the Query constructors stand
 * for.
 */
#pragma once

#include <ovra/type.hpp>

#include <utility>

namespace ovra {

// A declaration is enough for the return type below; code that calls queryInterface needs the full
// type from any.hpp.
class Any;

// Declares an interface's static type; every interface derives directly from
// XInterface and is only ever released, never deleted, through its pointer.
#define OVRA_INTERFACE(Module, Name)                                                                \
public:                                                                                             \
    static const ::ovra::Type& staticType() {                                                       \
        static const ::ovra::Type type = ::ovra::Type::get(::ovra::TypeClass::Interface,            \
                                                           "com.vesk.orlin." Module "." #Name);     \
        return type;                                                                                \
    }                                                                                               \
                                                                                                    \
protected:                                                                                          \
    ~Name() = default;                                                                              \
                                                                                                    \
public:

class OVRA_PUBLIC XInterface {
public:
    static const Type& staticType();
    // An Any holding a reference of the asked interface type, or void.
    virtual Any queryInterface(const Type& type) = 0;
    virtual void acquire() noexcept = 0;
    virtual void release() noexcept = 0;

protected:
    ~XInterface() = default;
};

enum QueryTag { Query };
// Marks a pointer that already carries a reference for the receiver, such as one handed out by a
// component's entry. Wrapping it with the plain constructor would add a second count that nobody
// releases.
enum NoAcquireTag { NoAcquire };

template <typename T>
class Reference {
public:
    Reference() noexcept : pointer_(nullptr) {}
    Reference(std::nullptr_t) noexcept : pointer_(nullptr) {}
    Reference(T* pointer) noexcept : pointer_(pointer) { if (pointer_) pointer_->acquire(); }
    Reference(T* pointer, NoAcquireTag) noexcept : pointer_(pointer) {}
    Reference(const Reference& other) noexcept : Reference(other.pointer_) {}
    Reference(Reference&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    // Takes part only where U* converts to T* implicitly, so an unrelated interface fails to
    // compile instead of being cast wrongly.
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Reference(const Reference<U>& other) noexcept : Reference(static_cast<T*>(other.get())) {}
    // Asks the object for the interface T; empty when it does not offer it.
    template <typename U>
    Reference(const Reference<U>& other, QueryTag);
    Reference(XInterface* object, QueryTag);
    ~Reference() { if (pointer_) pointer_->release(); }

    // The copy acquires the new object before the old one is released, which makes self-assignment
    // work: with a count of 1, it rises to 2, the pointers swap, and the temporary brings it back
    // to 1.
    Reference& operator=(const Reference& other) noexcept {
        Reference(other).swap(*this);
        return *this;
    }
    Reference& operator=(Reference&& other) noexcept {
        Reference(std::move(other)).swap(*this);
        return *this;
    }
    void swap(Reference& other) noexcept { std::swap(pointer_, other.pointer_); }
    // The member is already null when the temporary releases the object, so code run by that
    // release finds this reference empty.
    void clear() noexcept { Reference().swap(*this); }

    T* get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    T& operator*() const noexcept { return *pointer_; }
    bool is() const noexcept { return pointer_ != nullptr; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // Compares addresses only. An object with several interfaces contains several XInterface
    // bases, so two upcast references to it can differ; sameObject settles identity.
    friend bool operator==(const Reference& a, const Reference& b) noexcept { return a.pointer_ == b.pointer_; }
    friend bool operator!=(const Reference& a, const Reference& b) noexcept { return a.pointer_ != b.pointer_; }

private:
    T* pointer_;
};

template <typename T>
struct TypeOf<Reference<T>> {
    static const Type& get() { return T::staticType(); }
};

// Two references denote the same object when their XInterface answers agree.
OVRA_PUBLIC bool sameObject(XInterface* a, XInterface* b);

} // namespace ovra
