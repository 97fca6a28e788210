"""The cases of a test module, listed for CTest, which registers one test each."""
import unittest


def list_cases(module):
    """Prints every test of `module` as Class.method, one a line."""
    def walk(suite):
        for item in suite:
            if isinstance(item, unittest.TestSuite):
                yield from walk(item)
            else:
                yield f"{type(item).__name__}.{item._testMethodName}"
    suite = unittest.defaultTestLoader.loadTestsFromModule(module)
    print("\n".join(walk(suite)))
