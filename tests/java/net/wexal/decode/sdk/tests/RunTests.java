package net.wexal.decode.sdk.tests;

import org.junit.internal.TextListener;
import org.junit.runner.JUnitCore;
import org.junit.runner.Result;

/** Runs the bridge tests and ends with a plain "N passed, N failed" line. */
public final class RunTests {
  private RunTests() {}

  public static void main(String[] args) {
    JUnitCore core = new JUnitCore();
    core.addListener(new TextListener(System.out));
    Result r = core.run(TolvaneBridgeTest.class, RemoteTest.class);
    int failed = r.getFailureCount();
    int passed = r.getRunCount() - failed;
    String line = "java: " + passed + " passed, " + failed + " failed";
    if (r.getIgnoreCount() > 0) line += ", " + r.getIgnoreCount() + " skipped";
    System.out.println(line);
    System.out.flush();
    System.exit(r.wasSuccessful() && r.getRunCount() > 0 ? 0 : 1);
  }
}
