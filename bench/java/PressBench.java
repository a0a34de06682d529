import net.wexal.decode.sdk.AcState;
import net.wexal.decode.sdk.Remote;

/**
 * Nanoseconds per Remote.press on the samples, key 0 (the air conditioner with
 * AcState.DEFAULT), to hold against the C press of tolvane_bench (ac_key/0_power,
 * cmd_key/tv_sub1, cmd_key/box_sub2). Not a test: the figures depend on the machine.
 *
 * <pre>
 * javac -cp build/release/core/decoder/jni/tolvane.jar -d build/release/bench/java bench/java/PressBench.java
 * java -Dtolvane.library.path=build/release/core/decoder/jni/libtolvane_jni.so \
 *      -cp build/release/bench/java:build/release/core/decoder/jni/tolvane.jar PressBench samples
 * </pre>
 */
public final class PressBench {
  private PressBench() {}

  public static void main(String[] args) throws Exception {
    String samples = args.length > 0 ? args[0] : "samples";
    String[][] binaries = {{"ac_sample.bin", "1", "1"}, {"tv_sub1.bin", "2", "1"},
        {"box_sub2.bin", "2", "2"}};
    for (String[] b : binaries) {
      try (Remote r = Remote.open(samples + "/" + b[0], Integer.parseInt(b[1]),
               Integer.parseInt(b[2]))) {
        long sink = 0;
        double best = Double.MAX_VALUE;
        for (int round = 0; round < 15; ++round) {
          int n = 200_000;
          long start = System.nanoTime();
          for (int i = 0; i < n; ++i) {
            sink += r.isAirConditioner() ? r.press(0, AcState.DEFAULT).pattern().length
                                         : r.press(0).pattern().length;
          }
          best = Math.min(best, (System.nanoTime() - start) / (double) n);
        }
        System.out.printf("%-14s %7.1f ns per press (%d)%n", b[0], best, sink % 7);
      }
    }
  }
}
