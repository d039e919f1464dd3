"""docs/large-catalogues.md's Dask recipe as printed, in a folder holding the sample as
stars.stbk and TESKAR_RV.data: its partitions are the ranges it asks for, and what it
computes is the catalogue that kestran.read_stars reads."""
import os
import re
import shutil

from conftest import REPOSITORY, need

GUIDE = os.path.join(REPOSITORY, "docs", "large-catalogues.md")


def dask_recipe():
    with open(GUIDE, encoding="utf-8") as guide:
        section = guide.read().split("\n### In Python: Dask\n", 1)[1].split("\n#", 1)[0]
    return re.search(r"^```python\n(.*?)^```$", section, re.S | re.M).group(1)


def test_the_dask_recipe_as_printed(tmp_path, monkeypatch):
    need("dask")
    pandas = need("pandas")
    import kestran

    shutil.copy(os.path.join(REPOSITORY, "sample", "catalogue.stbk"), tmp_path / "stars.stbk")
    shutil.copy(os.path.join(REPOSITORY, "sample", "TESKAR_RV.data"), tmp_path / "TESKAR_RV.data")
    monkeypatch.chdir(tmp_path)
    recipe = {}
    exec(dask_recipe(), recipe)

    records = os.path.getsize("stars.stbk") // 39
    per_partition = -(-records // 8)
    assert recipe["stars"].npartitions == len(range(0, records, per_partition)) == 8
    whole = kestran.read_stars("stars.stbk", "TESKAR_RV.data")
    pandas.testing.assert_frame_equal(recipe["stars"].compute(), whole)
    pandas.testing.assert_frame_equal(recipe["bright"], whole[whole["mag_G"] < 10])
