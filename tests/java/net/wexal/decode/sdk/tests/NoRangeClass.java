package net.wexal.decode.sdk.tests;

import net.wexal.decode.sdk.Tolvane;

/**
 * Runs in a JVM whose class path holds Tolvane but not TemperatureRange: the temperature-range
 * method must then return with the VM's NoClassDefFoundError, and the bridge must go on working.
 * Exits with 3 when it does not.
 */
public final class NoRangeClass {
  private NoRangeClass() {}

  public static void main(String[] args) {
    boolean thrown = false;
    try {
      Object range = Tolvane.irACGetTemperatureRange(0);
      System.err.println("returned " + range);
    } catch (NoClassDefFoundError e) {
      thrown = e.getMessage() != null && e.getMessage().contains("TemperatureRange");
    }
    if (!thrown || !"1.5.3".equals(Tolvane.irGetVersion())) System.exit(3);
  }
}
