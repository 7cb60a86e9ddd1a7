"""Turns whatever is registered with the object system into Python classes."""

import enum
import functools
import sys
import types
import weakref

from . import _bridge, _calls, _events

_PYTHON_TYPES = {
    _bridge.Kind.VOID: "None",
    _bridge.Kind.LOGICAL: "bool",
    _bridge.Kind.COUNT: "int",
    _bridge.Kind.TEXT: "str",
    _bridge.Kind.ANY: "object",
}

_classes = {}
_instances = weakref.WeakValueDictionary()


class HostClass(type):
    """The class of host classes. It leaves their hidden members out of dir() and help()."""

    def __dir__(cls):
        return [name for name in super().__dir__() if name not in cls._unlisted]


class HostObject(metaclass=HostClass):
    """An instance of a host class. The same native object is always the same instance."""

    __slots__ = ("_handle", "__weakref__")
    _unlisted = frozenset()

    def __new__(cls, *arguments):
        raise TypeError(f"{cls.__module__}.{cls.__name__} has no constructor")

    def __dir__(self):
        return dir(type(self))

    def __reduce__(self):
        raise TypeError(f"{self._handle.class_name} cannot be copied or pickled")


class HostValue(HostObject):
    """An instance of a value class, which can be compared and copied."""

    __slots__ = ()

    def __eq__(self, other):
        return self.eq(other) if type(other) is type(self) else NotImplemented

    def __copy__(self):
        copy = type(self)()
        copy.selfCopyingProperty = self.selfCopyingProperty
        return copy

    def __deepcopy__(self, _memo):
        return self.__copy__()


def publish_all():
    """Makes each registered class an attribute of its package, such as `alm.internal`."""
    for info in _bridge.classes():
        cls = _make_enumeration(info) if info.enumerators else _make_class(info)
        _classes[f"{info.package}.{info.name}"] = cls
        setattr(_package(info.package), info.name, cls)


def _package(name):
    if name not in sys.modules:
        parent, _, child = name.rpartition(".")
        sys.modules[name] = types.ModuleType(name)
        setattr(_package(parent), child, sys.modules[name])
    return sys.modules[name]


def _make_enumeration(info):
    cls = enum.Enum(info.name, info.enumerators, module=info.package)
    cls.__doc__ = info.description
    cls._class_name = f"{info.package}.{info.name}"
    return cls


def _make_class(info):
    overloads = {}
    for method in info.methods:
        overloads.setdefault(method.name, []).append(method)
    constructors = overloads.pop(info.name, [])

    members = {name: _make_method(methods) for name, methods in overloads.items()}
    members |= {record.name: _make_property(record) for record in info.properties}
    if constructors:
        members["__new__"] = _make_new(constructors)
    if info.events:
        members["on"] = _make_on(info.events)

    listed = [_help(method, has_self=False) for method in constructors if _is_listed(method)]
    members["__doc__"] = "\n\n".join(filter(None, [info.description, "\n".join(listed)]))
    members["__module__"] = info.package
    members["__slots__"] = ()
    members["_unlisted"] = frozenset(
        member.name for member in info.methods + info.properties if not _is_listed(member)
    )

    base = HostValue if "selfCopyingProperty" in members else HostObject
    return HostClass(info.name, (base, *map(_mixin, info.superclasses)), members)


@functools.cache
def _mixin(full_name):
    """A superclass that only marks its subclasses: a Python list holds anything as it is."""
    module, _, name = full_name.rpartition(".")
    return type(name, (), {"__module__": module, "__slots__": ()})


def _is_listed(member):
    return not member.attributes & _bridge.UNLISTED


def _make_new(constructors):
    # A class whose constructors are all hidden is made in another way, which they tell.
    advice = None
    if not any(map(_is_listed, constructors)):
        advice = " ".join(method.description for method in constructors)

    def __new__(cls, *arguments, **keywords):
        return _call(constructors, arguments, has_self=False, advice=advice, keywords=keywords)

    return __new__


def _make_method(overloads):
    has_self = not overloads[0].attributes & _bridge.STATIC

    def method(*arguments, **keywords):
        return _call(overloads, arguments, has_self, keywords=keywords)

    method.__name__ = method.__qualname__ = overloads[0].name
    method.__doc__ = "\n".join(_help(overload, has_self) for overload in overloads)
    return method if has_self else staticmethod(method)


def _make_property(record):
    getter, setter = record.getter, record.setter

    def read(self):
        return _call([getter], (self,), has_self=True, process_events=False)

    def write(self, value):
        _call([setter], (self, value), has_self=True, process_events=False)

    # What a setter takes says more than a getter's "object".
    shown = setter.arguments[-1] if setter else getter.result
    doc = f"{_type_name(shown)}: {record.description}"
    return property(read, write if setter else None, doc=doc)


def _make_on(events):
    def on(self, event, listener):
        if not isinstance(event, str) or not callable(listener):
            raise TypeError("on() takes the name of an event and a callable")

        def deliver(fields):
            listener(types.SimpleNamespace(**{name: _wrap(fields[name]) for name in fields}))

        connect = functools.partial(self._handle.add_listener, event)
        return _events.Connection(self, deliver, connect)

    on.__doc__ = "Calls listener(data) on the main thread, until the result's disconnect().\n"
    on.__doc__ += "".join(f"\n{name}: {description}" for name, description in events.items())
    return on


def _call(overloads, arguments, has_self, process_events=True, advice=None, keywords=None):
    # Native members take their arguments by position only.
    for method in [] if keywords else overloads:
        converted = method.convert(arguments)
        if converted is not None:
            return _calls.run(_invoke, method, converted, process_events)

    given = [type(argument).__name__ for argument in arguments[has_self:]]
    given += [f"{name}={type(value).__name__}" for name, value in (keywords or {}).items()]
    given = ", ".join(given)
    if advice:
        raise TypeError(f"{overloads[0].name}({given}) matches no constructor. {advice}")
    signatures = "".join(f"\n    {_signature(method, has_self)}" for method in overloads)
    raise TypeError(f"{overloads[0].name}({given}) matches none of:{signatures}")


def _invoke(method, arguments, process_events):
    if process_events:
        _calls.process_events()
    return _wrap(method.invoke(arguments))


def _wrap(result):
    """Replaces handles by their instances. Needs the call lock."""
    if isinstance(result, list):
        return [_wrap(item) for item in result]
    if not isinstance(result, _bridge.Handle):
        return result

    instance = _instances.get(result)
    if instance is None:
        instance = object.__new__(_classes[result.class_name])
        instance._handle = result
        _instances[result] = instance
    return instance


def _help(method, has_self):
    return f"{_signature(method, has_self)}\n    {method.description}"


def _signature(method, has_self):
    arguments = ", ".join(map(_type_name, method.arguments[has_self:]))
    return f"{method.name}({arguments}) -> {_type_name(method.result)}"


def _type_name(host_type):
    name = host_type.class_name or _PYTHON_TYPES[host_type.kind]
    return f"list[{name}]" if host_type.is_list else name
