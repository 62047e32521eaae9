#pragma once

// Helper bases that implement XInterface, XTypeProvider and XComponent for a
// list of interfaces. queryInterface answers exactly the listed interfaces plus
// those the base itself provides; nothing is answered by dynamic_cast.

#include <ovra/lang.hpp>
#include <ovra/mutex.hpp>
#include <ovra/weak.hpp>

#include <cstdint>
#include <typeinfo>
#include <vector>

namespace ovra {

namespace detail {

template <typename... Interfaces, typename Self>
Any queryListed(Self* self, const Type& type) {
    Any answer;
    (void)((type == typeOf<Interfaces>() ? (answer = Any(Reference<Interfaces>(static_cast<Interfaces*>(self))), true)
                                         : false) ||
           ...);
    return answer;
}

template <typename... Interfaces>
void appendTypes(std::vector<Type>& types) {
    (types.push_back(typeOf<Interfaces>()), ...);
}

} // namespace detail

// A stable per-class identifier derived from the class's C++ type.
OVRA_PUBLIC Sequence<std::int8_t> implementationIdOf(const std::type_info& type);

template <typename... Interfaces>
class WeakImplHelper : public OWeakObject, public XTypeProvider, public Interfaces... {
public:
    Any queryInterface(const Type& type) override {
        Any answer = detail::queryListed<Interfaces..., XTypeProvider>(this, type);
        return answer.hasValue() ? answer : OWeakObject::queryInterface(type);
    }
    void acquire() noexcept override { OWeakObject::acquire(); }
    void release() noexcept override { OWeakObject::release(); }
    Sequence<Type> getTypes() override {
        std::vector<Type> types;
        detail::appendTypes<Interfaces..., XTypeProvider>(types);
        return Sequence<Type>(std::move(types));
    }
    Sequence<std::int8_t> getImplementationId() override { return implementationIdOf(typeid(*this)); }
};

// Extra interfaces for a class that already has a weak base; the class
// combines queryImplHelper and implHelperTypes with its base's answers.
template <typename... Interfaces>
class ImplHelper : public Interfaces... {
public:
    Any queryImplHelper(const Type& type) { return detail::queryListed<Interfaces...>(this, type); }
    static void implHelperTypes(std::vector<Type>& types) { detail::appendTypes<Interfaces...>(types); }

protected:
    ~ImplHelper() = default;
};

// The disposal state of a component, with its mutex and the
// listeners to tell when it is disposed.
struct OVRA_PUBLIC BroadcastHelper {
    explicit BroadcastHelper(Mutex& m) : mutex(m) {}
    Mutex& mutex;
    // Where the component is in its disposal; changed and read under `mutex`.
    enum class Disposal : std::uint8_t { Live, Disposing, Disposed };
    Disposal disposal = Disposal::Live;
    std::vector<Reference<XEventListener>> listeners;

    bool disposed() const noexcept { return disposal == Disposal::Disposed; }
    bool inDispose() const noexcept { return disposal == Disposal::Disposing; }
    // Whether disposal has begun or ended: one test, which every guarded call makes.
    bool disposedOrDisposing() const noexcept { return disposal != Disposal::Live; }
};

class OVRA_PUBLIC WeakComponentImplHelperBase : public OWeakObject, public XComponent {
public:
    explicit WeakComponentImplHelperBase(Mutex& mutex) : broadcastHelper(mutex) {}

    Any queryInterface(const Type& type) override;
    void acquire() noexcept override { OWeakObject::acquire(); }
    // The last release of a component that was never disposed disposes it first.
    void release() noexcept override;

    // Runs disposing() exactly once; listeners are told first.
    void dispose() override;
    void addEventListener(const Reference<XEventListener>& listener) override;
    void removeEventListener(const Reference<XEventListener>& listener) override;

    BroadcastHelper broadcastHelper;

protected:
    ~WeakComponentImplHelperBase() override;
    // Called once by dispose(); derived classes release their resources here.
    virtual void disposing();
    // Called once by dispose(), under the mutex, the moment disposal begins
    // (before the listeners are told): a component may shut off here what it
    // refuses from then on.
    virtual void disposalBegins() noexcept {}
};

template <typename... Interfaces>
class WeakComponentImplHelper : public WeakComponentImplHelperBase, public XTypeProvider, public Interfaces... {
public:
    explicit WeakComponentImplHelper(Mutex& mutex) : WeakComponentImplHelperBase(mutex) {}

    Any queryInterface(const Type& type) override {
        Any answer = detail::queryListed<Interfaces..., XTypeProvider>(this, type);
        return answer.hasValue() ? answer : WeakComponentImplHelperBase::queryInterface(type);
    }
    void acquire() noexcept override { WeakComponentImplHelperBase::acquire(); }
    void release() noexcept override { WeakComponentImplHelperBase::release(); }
    void dispose() override { WeakComponentImplHelperBase::dispose(); }
    void addEventListener(const Reference<XEventListener>& l) override { WeakComponentImplHelperBase::addEventListener(l); }
    void removeEventListener(const Reference<XEventListener>& l) override {
        WeakComponentImplHelperBase::removeEventListener(l);
    }
    Sequence<Type> getTypes() override {
        std::vector<Type> types;
        detail::appendTypes<Interfaces..., XComponent, XTypeProvider>(types);
        return Sequence<Type>(std::move(types));
    }
    Sequence<std::int8_t> getImplementationId() override { return implementationIdOf(typeid(*this)); }
};

} // namespace ovra
