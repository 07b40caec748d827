"""The memory figures of this process that the memory benchmarks read."""


def status(key):
    """A field of /proc/self/status ("VmHWM:", "VmRSS:") in bytes."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1]) * 1024
    raise KeyError(key)


def reset_peak():
    """Starts the peak resident size (VmHWM) again from the current size."""
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
