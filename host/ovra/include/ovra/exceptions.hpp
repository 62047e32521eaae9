/*
 * Declares the exception classes that host and components share, with Exception at the root and a
 * macro that gives each derived class its identity. Code that holds just an Exception reference
 * can ask exceptionType for the concrete type and clone for a complete copy. DisposedException and
 * IllegalArgumentException sit under RuntimeException, while UnknownPropertyException,
 * PropertyVetoException and WrappedTargetException derive straight from Exception, so a handler
 * for RuntimeException does not catch those three.
 */
#pragma once

#include <ovra/any.hpp>

#include <memory>

namespace ovra {

// Each derived class needs these overrides of its own: without them a DisposedException caught as
// Exception would report and copy itself as a RuntimeException. The destructor and staticType are
// declared without a body, so a new class also needs their definitions in one source file.
#define OVRA_EXCEPTION_TYPE(Module, Name, Base)                                                     \
public:                                                                                             \
    static const ::ovra::Type& staticType();                                                        \
    const ::ovra::Type& exceptionType() const override { return staticType(); }                     \
    std::shared_ptr<const ::ovra::Exception> clone() const override {                               \
        return std::make_shared<const Name>(*this);                                                 \
    }                                                                                               \
    ~Name() override;

// The host's exception base. Each class has its key function (the destructor)
// in libovra, so its type identity holds across components loaded at run time.
class OVRA_PUBLIC Exception {
public:
    Exception() = default;
    Exception(String message, Reference<XInterface> context) : Message(std::move(message)), Context(std::move(context)) {}
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    virtual ~Exception();
    static const Type& staticType();
    virtual const Type& exceptionType() const { return staticType(); }
    // A copy as the most derived type, which is what an Any holds.
    virtual std::shared_ptr<const Exception> clone() const;

    String Message;
    // A counted reference: the exception and each copy of it keep this object alive until they are
    // destroyed.
    Reference<XInterface> Context;
};

class OVRA_PUBLIC RuntimeException : public Exception {
    OVRA_EXCEPTION_TYPE("lang", RuntimeException, Exception)
    using Exception::Exception;
    // Inheriting constructors does not bring in the base's default constructor, and declaring the
    // copy constructor suppresses the implicit one, so it is spelled out.
    RuntimeException() = default;
    RuntimeException(const RuntimeException&) = default;
    RuntimeException& operator=(const RuntimeException&) = default;
};

class OVRA_PUBLIC DisposedException : public RuntimeException {
    OVRA_EXCEPTION_TYPE("lang", DisposedException, RuntimeException)
    using RuntimeException::RuntimeException;
    DisposedException() = default;
    DisposedException(const DisposedException&) = default;
    DisposedException& operator=(const DisposedException&) = default;
};

class OVRA_PUBLIC IllegalArgumentException : public RuntimeException {
    OVRA_EXCEPTION_TYPE("lang", IllegalArgumentException, RuntimeException)
    IllegalArgumentException() = default;
    // The base's two-argument constructor is not inherited here, so a message and context cannot
    // be given without a position.
    IllegalArgumentException(String message, Reference<XInterface> context, std::int16_t argumentPosition)
        : RuntimeException(std::move(message), std::move(context)), ArgumentPosition(argumentPosition) {}
    IllegalArgumentException(const IllegalArgumentException&) = default;
    IllegalArgumentException& operator=(const IllegalArgumentException&) = default;
    std::int16_t ArgumentPosition = 0;
};

class OVRA_PUBLIC UnknownPropertyException : public Exception {
    OVRA_EXCEPTION_TYPE("beans", UnknownPropertyException, Exception)
    using Exception::Exception;
    UnknownPropertyException() = default;
    UnknownPropertyException(const UnknownPropertyException&) = default;
    UnknownPropertyException& operator=(const UnknownPropertyException&) = default;
};

class OVRA_PUBLIC PropertyVetoException : public Exception {
    OVRA_EXCEPTION_TYPE("beans", PropertyVetoException, Exception)
    using Exception::Exception;
    PropertyVetoException() = default;
    PropertyVetoException(const PropertyVetoException&) = default;
    PropertyVetoException& operator=(const PropertyVetoException&) = default;
};

class OVRA_PUBLIC WrappedTargetException : public Exception {
    OVRA_EXCEPTION_TYPE("lang", WrappedTargetException, Exception)
    WrappedTargetException() = default;
    WrappedTargetException(String message, Reference<XInterface> context, Any targetException)
        : Exception(std::move(message), std::move(context)), TargetException(std::move(targetException)) {}
    WrappedTargetException(const WrappedTargetException&) = default;
    WrappedTargetException& operator=(const WrappedTargetException&) = default;
    // An Any can carry the exception under its concrete type, where a plain Exception member would
    // slice off the derived fields.
    Any TargetException;
};

} // namespace ovra
