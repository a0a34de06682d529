package net.wexal.decode.sdk.tests;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import net.wexal.decode.sdk.bean.ACStatus;

/**
 * Runs the C API helper program (its path in the system property "tolvane.reference") on a list
 * of calls and reads back each call's result and messages, to compare the bridge with.
 */
final class Reference {
  private Reference() {}

  /** One call's answer: its name, its numbers and what it printed. */
  static final class Call {
    final String name;
    final long[] values;
    final String messages;

    Call(String name, long[] values, String messages) {
      this.name = name;
      this.values = values;
      this.messages = messages;
    }

    /** The result of an open as the bridge reports it: 255 is -1, anything else 0. */
    int bridgeOpen() { return values[0] == 255 ? -1 : 0; }

    /** The durations of a decode as the bridge returns them: none for a count above 2048. */
    int[] durations() {
      long count = values[0];
      if (count > 2048) return new int[0];
      int[] out = new int[(int) count];
      for (int i = 0; i < out.length; ++i) out[i] = (int) values[1 + i];
      return out;
    }

    /** The value of a query (the output starts at 0, so a refusal reads 0). */
    int value(int i) { return (int) values[1 + i]; }

    @Override
    public String toString() {
      return name + " " + Arrays.toString(values);
    }
  }

  /** A list of calls for the helper, built one call at a time; numbers must fit their width. */
  static final class Calls {
    private final List<String> args = new ArrayList<>();

    private Calls add(Object... words) {
      for (Object w : words) args.add(String.valueOf(w));
      return this;
    }

    private static String status(ACStatus s) {
      if (s == null) return "null";
      return s.acPower + "," + s.acMode + "," + s.acTemp + "," + s.acWindDir + "," + s.acWindSpeed;
    }

    Calls openFile(int category, int subCate, String path) {
      return add("open-file", category, subCate, path);
    }

    Calls openBinary(int category, int subCate, String path, int length) {
      return add("open-binary", category, subCate, path, length);
    }

    Calls decode(int keyCode, ACStatus status) { return add("decode", keyCode, status(status)); }

    Calls combo(int category, int subCate, String path, int length, int keyCode, ACStatus status) {
      return add("combo", category, subCate, path, length, keyCode, status(status));
    }

    Calls close() { return add("close"); }

    Calls modes() { return add("modes"); }

    Calls windDirection() { return add("wind-direction"); }

    Calls swing(int mode) { return add("swing", mode); }

    Calls windSpeeds(int mode) { return add("wind-speeds", mode); }

    Calls temperatureRange(int mode) { return add("temperature-range", mode); }

    List<Call> run() throws IOException, InterruptedException {
      return Reference.run(args.toArray(new String[0]));
    }

    /** The answer of the last call. */
    Call last() throws IOException, InterruptedException {
      List<Call> calls = run();
      return calls.get(calls.size() - 1);
    }
  }

  static Calls calls() { return new Calls(); }

  static List<Call> run(String... args) throws IOException, InterruptedException {
    String helper = System.getProperty("tolvane.reference");
    if (helper == null) throw new IllegalStateException("tolvane.reference is not set");
    List<String> command = new ArrayList<>();
    command.add(helper);
    command.addAll(Arrays.asList(args));
    Process p = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
    List<Call> calls = new ArrayList<>();
    try (BufferedReader r = new BufferedReader(
             new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8))) {
      String line;
      while ((line = r.readLine()) != null) {
        String[] words = line.split(" ");
        long[] values = new long[words.length - 1];
        for (int i = 1; i < words.length; ++i) values[i - 1] = Long.parseLong(words[i]);
        String messages = r.readLine();
        if (messages == null || !messages.startsWith("messages ")) {
          throw new IOException("reference output without messages after: " + line);
        }
        calls.add(new Call(words[0], values, unescape(messages.substring(9))));
      }
    }
    int rc = p.waitFor();
    if (rc != 0) throw new IOException("reference exited with " + rc + " for " + command);
    return calls;
  }

  /** All messages of a list of calls, in order. */
  static String messages(List<Call> calls) {
    StringBuilder sb = new StringBuilder();
    for (Call c : calls) sb.append(c.messages);
    return sb.toString();
  }

  private static String unescape(String s) {
    StringBuilder sb = new StringBuilder();
    for (int i = 0; i < s.length(); ++i) {
      char c = s.charAt(i);
      if (c == '\\' && i + 1 < s.length()) {
        char n = s.charAt(++i);
        sb.append(n == 'n' ? '\n' : n);
      } else {
        sb.append(c);
      }
    }
    return sb.toString();
  }
}
