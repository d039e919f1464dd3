"""kestran.dask.read_stars on a distributed.LocalCluster of worker processes on loopback: the
computed frame is read_stars's, partition by record range, and a worker that cannot read
its part raises the file's error."""
import os

import pytest

import kestran
from conftest import PYTHON_DIR, REPOSITORY, need

SAMPLE = os.path.join(REPOSITORY, "sample")


@pytest.fixture(scope="module")
def client():
    need("pandas")
    need("dask")
    distributed = need("distributed")
    # The workers are fresh interpreters: they find this kestran, not an installed one.
    environment = pytest.MonkeyPatch()
    environment.setenv("PYTHONPATH", PYTHON_DIR + os.pathsep + os.environ.get("PYTHONPATH", ""))
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  silence_logs=40) as cluster:
        with distributed.Client(cluster) as connected:
            yield connected
    environment.undo()


# "all": one partition that holds the catalogue exactly.
@pytest.mark.parametrize("per_partition", [2, "all", 1000])
@pytest.mark.parametrize("with_rv", [True, False], ids=["with RV file", "without RV file"])
def test_the_computed_frame_is_read_stars(per_partition, with_rv, client, edges):
    import kestran.dask
    rv_path = edges.rv_path if with_rv else None
    expected = kestran.read_stars(edges.star_path, rv_path=rv_path)
    count = len(expected)
    if per_partition == "all":
        per_partition = count
    stars = kestran.dask.read_stars(edges.star_path, rv_path=rv_path,
                                    stars_per_partition=per_partition)
    assert stars.npartitions == -(-count // per_partition)
    assert stars.known_divisions
    assert stars.divisions == tuple(range(0, count, per_partition)) + (count - 1,)
    assert (stars.dtypes == expected.dtypes).all()
    computed = stars.compute()
    assert computed.equals(expected)
    assert computed.index.equals(expected.index)


def test_a_larger_catalogue_partition_by_partition(client):
    import kestran.dask
    star_path, rv_path = (os.path.join(SAMPLE, name)
                          for name in ("catalogue.stbk", "TESKAR_RV.data"))
    stars = kestran.dask.read_stars(star_path, rv_path=rv_path, stars_per_partition=64)
    expected = kestran.read_stars(star_path, rv_path=rv_path)
    assert stars.npartitions == -(-len(expected) // 64)
    for number in range(stars.npartitions):
        part = stars.get_partition(number).compute()
        assert part.equals(expected.iloc[number * 64:(number + 1) * 64]), number
    # Work spread over the workers gives the same answers as pandas on the whole table.
    assert stars["source_id"].count().compute() == len(expected)
    assert stars["VR"].mean().compute() == pytest.approx(expected["VR"].mean(), rel=1e-12)


def test_an_empty_star_file_gives_one_empty_partition(client, edges, tmp_path):
    import kestran.dask
    star_path = tmp_path / "short.stbk"
    star_path.write_bytes(b"\0" * 38)
    stars = kestran.dask.read_stars(star_path, rv_path=edges.rv_path)
    assert stars.npartitions == 1 and not stars.known_divisions
    computed = stars.compute()
    assert len(computed) == 0
    assert (computed.dtypes == kestran.read_stars(star_path, rv_path=edges.rv_path).dtypes).all()


@pytest.mark.parametrize("damage, error", [
    (lambda path: os.remove(path), FileNotFoundError),
    (lambda path: os.truncate(path, 39 * 3 + 5), kestran.StarFileChangedError),
], ids=["file removed", "file shrunk"])
def test_a_worker_that_cannot_read_its_part_raises_on_compute(damage, error, client, edges,
                                                              tmp_path):
    import kestran.dask
    star_path = tmp_path / "edges copy.stbk"
    star_path.write_bytes(open(edges.star_path, "rb").read())
    stars = kestran.dask.read_stars(star_path, rv_path=edges.rv_path, stars_per_partition=2)
    damage(star_path)
    with pytest.raises(error) as raised:
        stars.compute()
    assert str(star_path) in str(raised.value)


@pytest.mark.parametrize("path, error", [("no-such.stbk", FileNotFoundError),
                                         (".", IsADirectoryError)])
def test_a_path_that_names_no_file_raises_at_once(path, error):
    need("dask")
    import kestran.dask
    with pytest.raises(error):
        kestran.dask.read_stars(path)
    with pytest.raises(ValueError, match="1 or more"):
        kestran.dask.read_stars(os.path.join(SAMPLE, "catalogue.stbk"), stars_per_partition=0)


def test_a_star_file_that_only_the_workers_see_is_sized_by_a_worker(client, edges,
                                                                    monkeypatch):
    import kestran.dask
    expected = kestran.read_stars(edges.star_path)
    hidden = os.path.abspath(edges.star_path)
    real_exists = os.path.exists
    # Only here, in the process that makes the graph: the workers see the file as it is.
    monkeypatch.setattr(os.path, "exists", lambda path: path != hidden and real_exists(path))
    stars = kestran.dask.read_stars(hidden, stars_per_partition=3)
    assert stars.divisions == tuple(range(0, len(expected), 3)) + (len(expected) - 1,)
    assert stars.compute().equals(expected)
