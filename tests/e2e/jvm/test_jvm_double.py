"""The test-double JVM keeps the JNI contract the launcher's tests rely on."""
import harness


def test_the_double_behaves_as_the_jvm_does(wine):
    harness.run_gtest(harness.gtest_program("jvm_double_test"))
