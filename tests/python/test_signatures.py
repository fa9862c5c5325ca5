"""Every function of _zant carries its text signature: inspect.signature and
help() show its parameters, positional only, exactly as many as the function
takes (which it tells when given one too many)."""
import inspect
import pydoc
import re

import pytest

import _zant

FUNCTIONS = sorted(name for name, value in vars(_zant).items() if inspect.isbuiltin(value))


def arity(function):
    """How many arguments the function takes, as it tells when given more than
    any takes (which never reaches the library)."""
    with pytest.raises(TypeError) as refused:
        function(*([None] * 20))
    taken = re.search(r"takes exactly (\d+) arguments? \(20 given\)", str(refused.value))
    assert taken, str(refused.value)
    return int(taken.group(1))


def test_the_module_has_its_functions():
    assert {"zantInit", "zantSetGenlockMode", "new_ZantVideoTiming"} <= set(FUNCTIONS)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_the_signature_has_as_many_positional_parameters_as_the_function_takes(name):
    function = getattr(_zant, name)
    parameters = list(inspect.signature(function).parameters.values())
    assert all(p.kind is inspect.Parameter.POSITIONAL_ONLY for p in parameters)
    assert all(p.name.isidentifier() for p in parameters)
    assert len(parameters) == arity(function)


@pytest.mark.parametrize("name,shown", [
    ("zantSetVideoDelay", "zantSetVideoDelay(ctx, output, delay, /)"),
    ("zantInit", "zantInit()"),
    ("ZantVideoTiming_hTotal_set", "ZantVideoTiming_hTotal_set(record, value, /)"),
])
def test_help_shows_the_signature(name, shown):
    assert shown in pydoc.plain(pydoc.render_doc(getattr(_zant, name)))
