"""The Python module tl_detect: what it finds equals tl-detect's detections
file for the same photograph, bad input raises clear errors, and threads
detect side by side with the same results.

Run by CTest (Python.TlDetectModule), which sets PYTHONPATH to the built
module, TL_DETECT, TL_WRITE_TEST_SCENE and TL_CLASSIFIER."""

import csv
import os
import shutil
import subprocess
import sys
import threading

import numpy as np
import pytest

import tl_detect

CLASSIFIER = os.environ["TL_CLASSIFIER"]


def read_ppm(path):
    """A binary PPM as an H x W x 3 BGR uint8 array."""
    with open(path, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    assert fields[0] == b"P6" and fields[3] == b"255"
    width, height = int(fields[1]), int(fields[2])
    rgb = np.frombuffer(fields[4], dtype=np.uint8, count=width * height * 3)
    return rgb.reshape(height, width, 3)[:, :, ::-1]


@pytest.fixture(scope="module")
def scenes(tmp_path_factory):
    folder = tmp_path_factory.mktemp("scenes")
    subprocess.run([os.environ["TL_WRITE_TEST_SCENE"], str(folder)], check=True)
    return [folder / "scene1.ppm", folder / "scene2.ppm"]


@pytest.fixture(scope="module")
def classifiers():
    return tl_detect.load_classifier(CLASSIFIER)


def tl_detect_rows(tmp_path, scene):
    """The rows of tl-detect's CSV detections file for one photograph."""
    work = tmp_path / "work"
    (work / "test data").mkdir(parents=True)
    (work / "result").mkdir()
    shutil.copy(scene, work / "test data" / "photo.jpg")  # decoded by content
    shutil.copy(CLASSIFIER, work / "parm_for_SVM20141113.bin")
    found = tmp_path / "found.csv"
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    subprocess.run([os.environ["TL_DETECT"], str(work), "--detections", str(found)],
                   check=True, stdout=subprocess.DEVNULL, env=environment)
    with open(found, newline="") as f:
        return list(csv.DictReader(f))


@pytest.mark.parametrize("index", [0, 1])
def test_results_equal_the_detections_file(tmp_path, scenes, classifiers, index):
    image = read_ppm(scenes[index])
    lights = tl_detect.detect(image, classifiers)
    rows = tl_detect_rows(tmp_path, scenes[index])
    assert len(lights) > 0
    assert [(l["colour"], l["shape"], l["x"], l["y"], l["width"], l["height"], l["category_id"])
            for l in lights] == \
           [(r["colour"], r["shape"], int(r["x"]), int(r["y"]), int(r["width"]),
             int(r["height"]), int(r["light_type"])) for r in rows]
    # The file writes the float score with 9 digits, which read back exactly.
    assert [np.float32(l["score"]) for l in lights] == [np.float32(r["score"]) for r in rows]


def test_any_strides_give_the_same_lights(scenes, classifiers):
    image = read_ppm(scenes[0])  # a reversed view already
    expected = tl_detect.detect(np.ascontiguousarray(image), classifiers)
    padded = np.zeros((image.shape[0] * 2, image.shape[1], 4), dtype=np.uint8)
    padded[::2, :, :3] = image
    assert tl_detect.detect(padded[::2, :, :3], classifiers) == expected
    assert tl_detect.detect(np.asfortranarray(image), classifiers) == expected


def test_wrong_arrays_raise_clear_errors(classifiers):
    with pytest.raises(TypeError, match="uint8"):
        tl_detect.detect(np.zeros((10, 10, 3), dtype=np.float32), classifiers)
    for shape in [(10, 10), (10, 10, 4), (30,)]:
        with pytest.raises(ValueError, match="H x W x 3"):
            tl_detect.detect(np.zeros(shape, dtype=np.uint8), classifiers)
    assert tl_detect.detect(np.zeros((0, 0, 3), dtype=np.uint8), classifiers) == []


def test_unusable_classifier_files_raise_the_reason(tmp_path):
    with pytest.raises(FileNotFoundError, match="missing"):
        tl_detect.load_classifier(str(tmp_path / "none.bin"))
    with pytest.raises(OSError):
        tl_detect.load_classifier(str(tmp_path))
    short = tmp_path / "short.bin"
    short.write_bytes(b"\x05\x00")
    with pytest.raises(ValueError, match="short.bin: "):
        tl_detect.load_classifier(str(short))
    assert tl_detect.load_classifier(CLASSIFIER).count == 5


def test_threads_detect_side_by_side(scenes, classifiers):
    images = [read_ppm(scene) for scene in scenes]
    expected = [tl_detect.detect(image, classifiers) for image in images]
    results = {}

    def work(i):
        results[i] = tl_detect.detect(images[i % 2], classifiers)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert [results[i] for i in range(8)] == [expected[i % 2] for i in range(8)]


def test_detection_lets_other_threads_run(scenes, classifiers):
    """With forced switches off, the interpreter lock changes hands only when
    a thread lets go of it. Thread.start() waits for the new thread, so this
    thread runs on before the worker's detections are done only if detect
    releases the lock."""
    image = read_ppm(scenes[1])
    calls = 8
    done = []

    def work():
        for _ in range(calls):
            tl_detect.detect(image, classifiers)
            done.append(1)

    previous = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        worker = threading.Thread(target=work)
        worker.start()
        seen = len(done)
        worker.join()
    finally:
        sys.setswitchinterval(previous)
    assert seen < calls
    assert len(done) == calls
