package net.wexal.decode.sdk.tests;

import java.nio.file.Files;
import java.nio.file.Paths;
import net.wexal.decode.sdk.Tolvane;
import net.wexal.decode.sdk.bean.ACStatus;

/**
 * Runs one fixed sequence of bridge calls in a JVM of its own, so that the test can read
 * everything the bridge and the decoder print on standard output. Prints nothing itself; exits
 * with 3 when a call does not give the result the sequence expects.
 */
public final class StdoutScenario {
  private StdoutScenario() {}

  /** A status class with one of the five fields missing. */
  static final class NoWindSpeed {
    public int acPower;
    public int acMode;
    public int acTemp;
    public int acWindDir;
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      System.err.println("scenario step failed: " + what);
      System.exit(3);
    }
  }

  public static void main(String[] args) throws Exception {
    String scenario = args[0];
    switch (scenario) {
      case "failed-opens": {
        // args: a missing path, a file that is no binary
        byte[] garbage = Files.readAllBytes(Paths.get(args[2]));
        check(Tolvane.irOpen(2, 1, args[1]) == -1, "command-typed open of a missing file");
        check(Tolvane.irOpen(1, 1, args[1]) == -1, "AC open of a missing file");
        check(Tolvane.irOpenBinary(2, 1, garbage, garbage.length) == -1, "open of garbage");
        break;
      }
      case "decode-lines": {
        // args: command-typed binary, AC binary
        byte[] cmd = Files.readAllBytes(Paths.get(args[1]));
        byte[] ac = Files.readAllBytes(Paths.get(args[2]));
        check(Tolvane.irOpenBinary(2, 1, cmd, cmd.length) == 0, "command-typed open");
        check(Tolvane.tolvane(0, null).length > 0, "command-typed key without status");
        Tolvane.irClose();
        check(Tolvane.irOpenBinary(1, 1, ac, ac.length) == 0, "AC open");
        check(Tolvane.tolvane(0, new ACStatus(11, 22, 33, 44, 55)).length == 0, "wide status");
        check(Tolvane.tolvane(0, null).length == 0, "AC key without status");
        Tolvane.irClose();
        break;
      }
      case "combo-silent": {
        byte[] cmd = Files.readAllBytes(Paths.get(args[1]));
        byte[] ac = Files.readAllBytes(Paths.get(args[2]));
        check(Tolvane.tolvaneCombo(2, 1, cmd, cmd.length, 0, null) != null, "command combo");
        check(Tolvane.tolvaneCombo(1, 1, ac, ac.length, 0, new ACStatus()) != null, "AC combo");
        check(Tolvane.tolvaneCombo(15, 1, cmd, cmd.length, 0, null).length == 0, "category 15");
        break;
      }
      case "missing-field": {
        byte[] ac = Files.readAllBytes(Paths.get(args[1]));
        check(Tolvane.irOpenBinary(1, 1, ac, ac.length) == 0, "AC open");
        boolean thrown = false;
        try {
          Tolvane.tolvane(0, new NoWindSpeed());
        } catch (NoSuchFieldError e) {
          thrown = true;
        }
        check(thrown, "NoSuchFieldError for a status without acWindSpeed");
        Tolvane.irClose();
        break;
      }
      default:
        check(false, "unknown scenario " + scenario);
    }
  }
}
