/*
 * Declares the interfaces and plain structs through which the host and its components talk to each
 * other. Apart from the type function that the macros supply, the interfaces are pure virtual and
 * hold no state; the behaviour lives in the classes that implement them, such as the helper bases
 * for XComponent and XTypeProvider. Each interface derives directly from XInterface, so a caller
 * gets from one to another by querying the object.
 */
#pragma once

// The general interfaces and structs of the host's component model.

#include <ovra/exceptions.hpp>

namespace ovra {

struct EventObject {
    OVRA_STRUCT_TYPE("lang", EventObject)
    Reference<XInterface> Source;
};

struct NamedValue {
    OVRA_STRUCT_TYPE("beans", NamedValue)
    String Name;
    Any Value;
};

struct PropertyValue {
    OVRA_STRUCT_TYPE("beans", PropertyValue)
    String Name;
    // Starts at 0, whereas Property::Handle starts at -1, so an unset handle cannot be told from a
    // real handle 0 here.
    std::int32_t Handle = 0;
    Any Value;
    std::int32_t State = 0;
};

class XEventListener : public XInterface {
    // Yields a type name ending in "lang.XEventListener" and leaves the access level public for
    // the methods that follow.
    OVRA_INTERFACE("lang", XEventListener)
    virtual void disposing(const EventObject& source) = 0;
};

class XComponent : public XInterface {
    OVRA_INTERFACE("lang", XComponent)
    virtual void dispose() = 0;
    virtual void addEventListener(const Reference<XEventListener>& listener) = 0;
    virtual void removeEventListener(const Reference<XEventListener>& listener) = 0;
};

class XTypeProvider : public XInterface {
    OVRA_INTERFACE("lang", XTypeProvider)
    virtual Sequence<Type> getTypes() = 0;
    // The helper bases derive this from the dynamic C++ type, so it identifies the class and not
    // the single object.
    virtual Sequence<std::int8_t> getImplementationId() = 0;
};

class XServiceInfo : public XInterface {
    OVRA_INTERFACE("lang", XServiceInfo)
    virtual String getImplementationName() = 0;
    virtual bool supportsService(const String& serviceName) = 0;
    virtual Sequence<String> getSupportedServiceNames() = 0;
};

class XInitialization : public XInterface {
    OVRA_INTERFACE("lang", XInitialization)
    virtual void initialize(const Sequence<Any>& arguments) = 0;
};

class XMultiServiceFactory : public XInterface {
    // The service manager answers an unknown name with an empty reference, so test the result
    // before using it.
    OVRA_INTERFACE("lang", XMultiServiceFactory)
    virtual Reference<XInterface> createInstance(const String& serviceName) = 0;
    virtual Reference<XInterface> createInstanceWithArguments(const String& serviceName,
                                                              const Sequence<Any>& arguments) = 0;
    virtual Sequence<String> getAvailableServiceNames() = 0;
};

class XSingleServiceFactory : public XInterface {
    OVRA_INTERFACE("lang", XSingleServiceFactory)
    virtual Reference<XInterface> createInstance() = 0;
    // A ComponentInstantiation takes just the service manager, so these arguments cannot reach it
    // as a parameter.
    virtual Reference<XInterface> createInstanceWithArguments(const Sequence<Any>& arguments) = 0;
};

class XCancellable : public XInterface {
    OVRA_INTERFACE("util", XCancellable)
    virtual void cancel() = 0;
};

class XStringSubstitution : public XInterface {
    OVRA_INTERFACE("util", XStringSubstitution)
    virtual String substituteVariables(const String& text, bool substituteRequired) = 0;
    virtual String reSubstituteVariables(const String& text) = 0;
    virtual String getSubstituteVariableValue(const String& variable) = 0;
};

// A name container, as used for a connection's type map.
class XNameAccess : public XInterface {
    OVRA_INTERFACE("container", XNameAccess)
    virtual Any getByName(const String& name) = 0;
    virtual Sequence<String> getElementNames() = 0;
    virtual bool hasByName(const String& name) = 0;
};

class XInputStream : public XInterface {
    OVRA_INTERFACE("io", XInputStream)
    virtual std::int32_t readBytes(Sequence<std::int8_t>& data, std::int32_t bytesToRead) = 0;
    // The elements are signed: a byte of 200 reads as -56, so convert to unsigned char before
    // widening or comparing.
    virtual std::int32_t readSomeBytes(Sequence<std::int8_t>& data, std::int32_t maxBytesToRead) = 0;
    virtual void skipBytes(std::int32_t bytesToSkip) = 0;
    virtual std::int32_t available() = 0;
    virtual void closeInput() = 0;
};

} // namespace ovra
