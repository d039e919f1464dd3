"""The one backend registry: each reader refuses, before it reads or runs anything, a backend
that it does not give, and names the ones it does."""
import pytest

import kestran


@pytest.mark.parametrize("reader, backend, offered", [
    ("read_stars", "polars", "pandas, astropy, numpy"),
    ("read_stars", None, "pandas, astropy, numpy"),
    # numpy tables come from the records only, not from the text.
    ("read_csv", "numpy", "pandas, astropy"),
    ("convert", "numpy", "pandas, astropy"),
    ("convert", "Pandas", "pandas, astropy"),
])
def test_a_backend_that_the_reader_does_not_give_is_refused_first(reader, backend, offered):
    with pytest.raises(ValueError,
                       match=f"^{reader}: backend must be one of {offered}, not {backend!r}$"):
        # No such file, nor a program: the backend is what fails.
        getattr(kestran, reader)("no-such.stbk", backend=backend)
