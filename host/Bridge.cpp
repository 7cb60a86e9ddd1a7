// The module alm._bridge. It shows the object system to the package, and names no host class.
//
// A Python callable is only ever borrowed here: the package keeps it for as long as it is
// connected. So no native destructor needs the GIL, or an interpreter that is still alive.

#include "foundation/Features.h"
#include "foundation/MainLoop.h"
#include "foundation/Messages.h"
#include "handlers/BundledHandlers.h"
#include "host/LogQueue.h"
#include "host/NativeCall.h"
#include "host/PlatformClasses.h"
#include "host/Values.h"
#include "objects/Object.h"
#include "services/HandlerServiceManager.h"
#include "services/OperationStatus.h"
#include "services/ProjectServicePlatform.h"
#include "services/ServiceConnector.h"

#include <pybind11/stl.h>

#include <dlfcn.h>
#include <signal.h>

#include <sstream>

namespace alm::host {

namespace {

using boost::signals2::connection;
using utils::MainLoop;
using zcos::COSInterface;

// A bare handle and not a py::object: the reference that PyErr_NewExceptionWithDoc returns is
// never given back, so the class stays alive and no static destructor touches Python. It is set
// before translateException is registered.
py::handle errorClass;

void translateException(std::exception_ptr failure) {
    const auto raise = [](std::string_view text, py::object identifier) {
        const auto error = errorClass(toPythonText(text));
        error.attr("identifier") = identifier;
        PyErr_SetObject(errorClass.ptr(), error.ptr());
    };
    try {
        std::rethrow_exception(failure);
    } catch (const foundation::core::except::IMsgIDException& error) {
        raise(error.text(), toPythonText(error.GetID()));
    } catch (const std::exception& error) {
        raise(foundation::core::except::wholeText(error), py::none());
    }
}

void loadServiceLibrary() {
    void* library = ::dlopen(ALM_SERVICE_LIBRARY, RTLD_NOW);
    // After a failed dlopen the lookup is skipped, so that dlerror still describes the first
    // failure.
    void* entry = library ? ::dlsym(library, "ZBInitialize_alm_artifact_service") : nullptr;
    if (!entry)
        throw std::runtime_error(::dlerror());
    reinterpret_cast<void (*)()>(entry)();
}

/// The arguments of a call, converted and ready.
struct Arguments {
    std::vector<zx::Value> values;
};

// Returns nothing, which Python sees as None, when the count differs or an object does not fit its
// parameter, so a caller can go on to another method. Two objects for a method of three arguments
// give None before either is converted.
std::optional<Arguments> convert(const zcos::Method& method, const py::tuple& objects) {
    if (objects.size() != method.arguments.size())
        return std::nullopt;
    Arguments arguments;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        auto value = toValue(objects[i], method.arguments[i]);
        if (!value)
            return std::nullopt;
        arguments.values.push_back(std::move(*value));
    }
    return arguments;
}

// Python objects are touched only before and after runNative, which gives up the GIL: convert has
// made the values already, and the result is converted once the GIL is back. After a failure or
// Ctrl-C there is no result to convert.
py::object invoke(const zcos::Method& method, const Arguments& arguments) {
    zcos::Call call{arguments.values};
    runNative([&] { method.invoke(call); });
    return toPython(call.result, method.result.isList);
}

/// Runs a listener from native code. What it raises is reported, and does not disturb the run.
void runListener(const std::function<void()>& call) {
    py::gil_scoped_acquire acquired;
    try {
        call();
    } catch (py::error_already_set& error) {
        // The exception itself ends here, so Ctrl-C goes on as a flag: in a call from the main
        // thread, runNative finds it set once the operation ends and raises KeyboardInterrupt
        // anew.
        if (error.matches(PyExc_KeyboardInterrupt))
            MainLoop::setInterrupted(true);
        else
            error.discard_as_unraisable("a listener of alm");
    }
}

connection addListener(COSInterface& object, const std::string& event, py::handle listener) {
    return object.addListener(event, [listener](const zcos::EventData& data) {
        runListener([&] {
            // Built within runListener because making Python objects needs the GIL, which the
            // thread that raises the event may lack.
            py::dict fields;
            for (const auto& [name, value] : data.fields)
                fields[name.c_str()] = toPython(value);
            listener(fields);
        });
    });
}

/// Reports the fraction done and the message of the service's operations, ten times a second.
connection followProgress(const COSInterface& object, py::handle listener) {
    using Clock = std::chrono::steady_clock;
    // The lambda is mutable for the sake of `next`, and each operation gets its own copy below. An
    // operation's first update thus passes at once, however recently another one reported.
    const auto report = [listener, next = Clock::time_point()](OperationStatus& status) mutable {
        // An update that comes too early is dropped, not put off. With a listener that returns at
        // once, updates at 0, 40, 90 and 130 ms lead to calls at 0 and 130, so the last state of
        // an operation may go unreported.
        if (Clock::now() < next)
            return;
        runListener([&] { listener(status.getProgress(), toPython(status.getMessage())); });
        next = Clock::now() + std::chrono::milliseconds(100);
    };

    const auto service = std::dynamic_pointer_cast<IServiceConnector>(object.getShared());
    if (!service)
        throw std::invalid_argument("Only a service has progress to follow.");
    return service->onOperationCreated(
        [report](const auto& status) { status->onProgress(report); });
}

void defineObjectSystem(py::module_& module) {
    using zcos::COSClass, zcos::Method, zcos::Property, zcos::Type;

    module.attr("STATIC") = +zcos::Static;
    module.attr("UNLISTED") = zcos::Hidden | zcos::Private | zcos::Copying;

    py::enum_<Type::Kind>(module, "Kind")
        .value("VOID", Type::Kind::Void)
        .value("LOGICAL", Type::Kind::Logical)
        .value("COUNT", Type::Kind::Count)
        .value("TEXT", Type::Kind::Text)
        .value("ENUMERATION", Type::Kind::Enumeration)
        .value("OBJECT", Type::Kind::Object)
        .value("ANY", Type::Kind::Any);
    py::class_<Type>(module, "Type")
        .def_readonly("kind", &Type::kind)
        .def_readonly("class_name", &Type::className)
        .def_readonly("is_list", &Type::isList);
    // Opaque to Python: it carries what convert made to invoke, so the native values need no
    // Python form in between.
    py::class_<Arguments>(module, "Arguments");
    py::class_<Method>(module, "Method")
        .def_readonly("name", &Method::name)
        .def_readonly("attributes", &Method::attributes)
        .def_readonly("description", &Method::description)
        .def_readonly("result", &Method::result)
        .def_readonly("arguments", &Method::arguments)
        .def("convert", &convert)
        .def("invoke", &invoke);
    py::class_<Property>(module, "Property")
        .def_readonly("name", &Property::name)
        .def_readonly("attributes", &Property::attributes)
        .def_readonly("description", &Property::description)
        .def_readonly("getter", &Property::getter)
        .def_readonly("setter", &Property::setter);
    py::class_<COSClass>(module, "Class")
        .def_readonly("package", &COSClass::package)
        .def_readonly("name", &COSClass::name)
        .def_readonly("description", &COSClass::description)
        .def_readonly("superclasses", &COSClass::superclasses)
        .def_readonly("methods", &COSClass::methods)
        .def_readonly("properties", &COSClass::properties)
        .def_readonly("enumerators", &COSClass::enumerators)
        .def_property_readonly("events", [](const COSClass& hostClass) {
            std::map<std::string, std::string> descriptions;
            for (const auto& event : hostClass.events)
                descriptions[event->getName()] = event->getDescription();
            return descriptions;
        });
    // The policy leaves the classes with the object system, so Python does not delete them along
    // with their wrappers. They are looked up at each call, which therefore includes those
    // registered at the end of the module's initialisation.
    module.def("classes", &COSClass::getAllClasses, py::return_value_policy::reference);

    // A boost connection does not disconnect when it is destroyed, so dropping the Python object
    // leaves the listener in place; disconnect has to be called.
    py::class_<connection>(module, "Connection").def("disconnect", &connection::disconnect);
    py::class_<COSInterface, zcos::COSInterfacePtr>(module, "Handle")
        .def_property_readonly("class_name", &COSInterface::getClassName)
        .def("add_listener", &addListener)
        .def("follow_progress", &followProgress);
}

/// Python's main thread calls the function at its next chance: between two instructions, or when a
/// signal interrupts its wait for a lock, as in join(). What the function raises is reported there.
void callOnMainThread(py::function function) {
    const auto call = [](void* pending) {
        // Takes over the reference released below and gives it back when the call ends, also after
        // an exception.
        const auto function = py::reinterpret_steal<py::object>(static_cast<PyObject*>(pending));
        try {
            function();
        } catch (py::error_already_set& error) {
            error.discard_as_unraisable("a call of alm on the main thread");
        }
        // Any other result would announce an exception that is still set, and here it has been
        // reported already.
        return 0;
    };
    if (Py_AddPendingCall(call, function.ptr()) != 0)
        throw std::runtime_error("Python has too many calls for its main thread.");
    // Only once the call is queued; on failure `function` still owns its reference and drops it.
    // The call cannot run before this line, as this thread has the GIL.
    function.release();
}

/// Makes a signal that the process ignores by default interrupt a wait of the thread that receives
/// it, and do nothing else. Returns false, and changes nothing, for a signal that has a handler or
/// that is ignored on purpose.
bool letSignalInterrupt(int number) {
    struct sigaction current {};
    ::sigaction(number, nullptr, &current);
    // True for SIG_IGN as well as for a handler. What the default action does is not checked, so
    // the caller must pass a signal such as SIGWINCH: one that ends the process by default, like
    // SIGTERM, would lose that effect.
    if (current.sa_handler != SIG_DFL)
        return false;
    // Without SA_RESTART, as Python's own handlers, or a wait for a lock would go on.
    struct sigaction action {};
    // A signal with an empty handler still ends a blocking system call with EINTR, whereas an
    // ignored one is discarded unnoticed.
    action.sa_handler = [](int) {};
    return ::sigaction(number, &action, nullptr) == 0;
}

void defineMainLoop(py::module_& module) {
    module.def("attach", [](py::handle awaitMainThread, int mainThread) {
        const auto await = [awaitMainThread] {
            py::gil_scoped_acquire acquired;
            awaitMainThread();
        };
        MainLoop::attach(await, mainThread);
    });
    module.def("call_on_main_thread", &callOnMainThread);
    // The package stops waiting for the main thread at the native limit, with the same error.
    module.def("main_thread_not_responding", [](double seconds) {
        // A stream writes 30.0 as "30" and 2.5 as "2.5", where std::to_string would give
        // "30.000000".
        std::ostringstream text;
        text << seconds;
        throwMessage<project_except::MainThreadNotResponding>(text.str());
    });
    module.def("let_signal_interrupt", &letSignalInterrupt);
    module.def("detach", &MainLoop::detach);
    module.def("process_events", [] { runNative(&MainLoop::processEvents); });
}

void defineLogging(py::module_& module) {
    // Shared by the logger and the two functions below, so it lives as long as one of them does.
    // It is added before the handlers and the service library are set up, so that what they log
    // can be fetched later.
    const auto queue = std::make_shared<LogQueue>();
    utils::LoggerConfig::get()->addOutput(queue);

    module.def("set_log_threshold", [queue](int level) { queue->setThreshold(level); });
    module.def("take_log_entries", [queue] {
        py::list entries;
        // The queue is emptied under its lock, and the Python objects are made after that, so
        // threads that log do not wait for them.
        for (const auto& entry : queue->take()) {
            const std::chrono::duration<double> time = entry.time.time_since_epoch();
            entries.append(py::make_tuple(entry.level, entry.logger, entry.function, entry.line,
                                          time.count(), toPythonText(entry.message)));
        }
        return entries;
    });
}

void defineSettings(py::module_& module) {
    module.def("close_project", [](const std::string& root) {
        // Python text may contain a NUL, but a C path ends there: "/a", NUL, "b" could be taken
        // for "/a", which is another project.
        if (root.find('\0') != root.npos)
            raisePathWithNul();
        runNative([&] { ProjectServicePlatform::close(root); });
    });
    module.def("close_all_projects", [] { runNative(&ProjectServicePlatform::closeAll); });

    module.def("set_feature", [](std::string_view name, bool on) {
        // Null for an unknown name, which is answered with False and not with an error.
        auto* flag = features::find(name);
        if (flag)
            *flag = on;
        return flag != nullptr;
    });

    module.def("set_opener", [](py::handle opener) {
        if (opener.is_none())
            return HandlerServiceManager::get().setOpener({});
        HandlerServiceManager::get().setOpener([opener](const auto& path, const auto& element) {
            py::gil_scoped_acquire acquired;
            // Holds a reference for the length of the call, in which the opener may itself set
            // another one and the package let go of this one.
            py::reinterpret_borrow<py::object>(opener)(toPython(path), toPython(element));
        });
    });
}

} // namespace

PYBIND11_MODULE(_bridge, module) {
    errorClass = PyErr_NewExceptionWithDoc(
        "alm.Error", "A native failure. `identifier` is its message id, or None.", nullptr,
        nullptr);
    errorClass.attr("identifier") = py::none();
    module.attr("Error") = errorClass;
    module.attr("__version__") = ALM_VERSION;
    py::register_local_exception_translator(translateException);

    defineObjectSystem(module);
    defineMainLoop(module);
    defineLogging(module);
    defineSettings(module);

    // These steps come after defineLogging because they may log. A std::exception from one of them
    // makes the import fail with an ImportError that has its text.
    handlers::installBundledHandlers();
    loadServiceLibrary();
    registerPlatformClasses();
}

} // namespace alm::host
