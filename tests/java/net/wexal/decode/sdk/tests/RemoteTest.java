package net.wexal.decode.sdk.tests;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import net.wexal.decode.sdk.AcState;
import net.wexal.decode.sdk.Press;
import net.wexal.decode.sdk.Recognition;
import net.wexal.decode.sdk.Remote;
import net.wexal.decode.sdk.Tolvane;
import net.wexal.decode.sdk.bean.ACStatus;
import org.junit.BeforeClass;
import org.junit.Test;

/**
 * The Remote class over the re-entrant context: its presses are the process-wide bridge's, it
 * carries the card's carrier, answers the capability queries and recognises its own presses, and
 * refuses cleanly once closed or given what the decoder does not take.
 */
public class RemoteTest {
  private static Path samples;

  @BeforeClass
  public static void findSamples() {
    samples = Paths.get(System.getProperty("tolvane.samples.dir", "samples"));
  }

  private static String sample(String name) { return samples.resolve(name).toString(); }

  private static byte[] sampleBytes(String name) throws IOException {
    return Files.readAllBytes(samples.resolve(name));
  }

  // The states the presses are compared in: every mode, the ends of the range, every speed.
  private static final AcState[] STATES = {
    AcState.DEFAULT,
    new AcState(true, AcState.MODE_HEAT, 30, AcState.FAN_HIGH),
    new AcState(false, AcState.MODE_DRY, 18, AcState.FAN_LOW),
    new AcState(true, AcState.MODE_FAN, 16, AcState.FAN_MEDIUM),
    new AcState(true, AcState.MODE_AUTO, 24, AcState.FAN_AUTO),
  };

  private static int[] legacyPress(int key, AcState s) {
    if (s == null) return Tolvane.tolvane(key, null);
    ACStatus st = new ACStatus();
    st.acPower = s.on() ? 0 : 1;
    st.acMode = s.mode();
    st.acTemp = s.temperatureC() - 16;
    st.acWindSpeed = s.fan();
    return Tolvane.tolvane(key, st);
  }

  @Test
  public void pressesAreTheProcessWideBridgesPresses() throws IOException {
    String[][] binaries = {{"ac_sample.bin", "1", "1"}, {"ac_bitfield.bin", "1", "1"},
        {"tv_sub1.bin", "2", "1"}, {"box_sub2.bin", "2", "2"}};
    for (String[] b : binaries) {
      int category = Integer.parseInt(b[1]);
      int subCate = Integer.parseInt(b[2]);
      assertEquals(0, Tolvane.irOpen(category, subCate, sample(b[0])));
      try (Remote r = Remote.open(sample(b[0]), category, subCate)) {
        AcState[] states = r.isAirConditioner() ? STATES : new AcState[] {null};
        int compared = 0;
        for (AcState s : states) {
          // The wind-fix key steps a position the process-wide bridge never steps: left out.
          for (int key = 0; key < r.keyCount(); ++key) {
            if (key == Remote.AC_KEY_WIND_FIX && r.isAirConditioner()) continue;
            int[] expected = legacyPress(key, s);
            if (expected.length == 0) {
              try {
                r.press(key, s);
                fail(b[0] + " key " + key + " yields nothing in C");
              } catch (IllegalArgumentException e) {
                assertTrue(e.getMessage(), e.getMessage().contains("yields no durations"));
              }
              continue;
            }
            assertArrayEquals(b[0] + " key " + key + " " + s, expected, r.press(key, s).pattern());
            ++compared;
          }
        }
        assertTrue(b[0], compared > 0);
      } finally {
        Tolvane.irClose();
      }
    }
  }

  @Test
  public void theCarrierComesFromTheCardBesideTheFile() throws IOException {
    try (Remote box = Remote.open(sample("box_sub2.bin"), 2, 2);
        Remote bare = Remote.open(sampleBytes("box_sub2.bin"), 2, 2)) {
      Press p = box.press(4);
      assertEquals(36000, p.carrierHz());
      assertEquals(36000, box.carrierHz());
      Press q = bare.press(4);
      assertEquals(Remote.DEFAULT_CARRIER_HZ, q.carrierHz());
      assertArrayEquals(p.pattern(), q.pattern());
      // Each press has its own array.
      p.pattern()[0] = 1;
      assertFalse(box.press(4).pattern()[0] == 1);
    }
  }

  @Test
  public void theWindFixKeyStepsThePositionPerRemote() throws IOException {
    try (Remote a = Remote.open(sample("ac_sample.bin"), 1, 1);
        Remote b = Remote.open(sample("ac_sample.bin"), 1, 1)) {
      int[] first = a.press(Remote.AC_KEY_WIND_FIX).pattern();
      int[] second = a.press(Remote.AC_KEY_WIND_FIX).pattern();
      assertFalse(Arrays.equals(first, second));
      assertArrayEquals(first, b.press(Remote.AC_KEY_WIND_FIX).pattern());
    }
  }

  @Test
  public void keyFunctionsAreNamedAsTheToolNamesThem() throws IOException {
    try (Remote ac = Remote.open(sample("ac_bitfield.bin"), 1, 1)) {
      List<String> solo = new ArrayList<>();
      for (int f = 1; f <= 7; f++) {
        if ((ac.soloFunctions() >> (f - 1) & 1) != 0) solo.add(Remote.functionName(f));
      }
      assertEquals(Arrays.asList("swing", "wind-fix"), solo);  // caps --json: swing, wind-fix
    }
    String[] names = {null, "power", "mode", "temp-up", "temp-down", "fan", "swing", "wind-fix", null};
    for (int f = 0; f < names.length; f++) assertEquals(names[f], Remote.functionName(f));
  }

  @Test
  public void capabilitiesAreTheDecodersAnswers() throws IOException {
    try (Remote ac = Remote.open(sample("ac_sample.bin"), 1, 1)) {
      assertEquals(0x1F, ac.supportedModes());
      assertEquals(0x0F, ac.supportedWindSpeeds(AcState.MODE_COOL));
      assertEquals(0x0E, ac.supportedWindSpeeds(AcState.MODE_FAN));
      assertArrayEquals(new int[] {16, 30}, ac.temperatureRange(AcState.MODE_COOL));
      assertArrayEquals(new int[] {18, 30}, ac.temperatureRange(AcState.MODE_DRY));
      assertNull(ac.temperatureRange(AcState.MODE_FAN));
      assertEquals(3, ac.swingType());
      assertEquals(3, ac.windDirectionPositions());
      assertEquals(0, ac.soloFunctions());
      try {
        ac.supportedWindSpeeds(5);
        fail("mode 5");
      } catch (IllegalArgumentException e) {
        assertEquals("mode 5 is outside 0 to 4", e.getMessage());
      }
    }
    try (Remote tv = Remote.open(sample("tv_sub1.bin"), 2, 1)) {
      try {
        tv.supportedModes();
        fail("a TV has no modes");
      } catch (IllegalStateException e) {
        assertTrue(e.getMessage().contains("not an air-conditioner binary"));
      }
    }
  }

  @Test
  public void aRemoteRecognisesItsOwnPresses() throws IOException {
    try (Remote tv = Remote.open(sample("tv_sub1.bin"), 2, 1)) {
      for (int key : new int[] {0, 5, 23}) {
        Recognition r = tv.recognize(tv.press(key).pattern());
        assertTrue("key " + key, r.matched());
        assertTrue("key " + key, Arrays.stream(r.matches().get(0).keys()).anyMatch(k -> k == key));
      }
      assertEquals(Recognition.NO_MATCH, tv.recognize(new int[] {100, 100, 100}).result());
      assertFalse(tv.recognize(new int[0]).matched());
      assertEquals(1, tv.recognize(tv.press(3).pattern()).matches().get(0).copies());
      // A held button: the frame twice more after gaps is one press of three copies.
      int[] frame = tv.press(3).pattern();
      int n = frame.length - (frame.length % 2 == 0 ? 1 : 0);
      int[] held = new int[3 * n + 2];
      for (int copy = 0; copy < 3; ++copy) {
        System.arraycopy(frame, 0, held, copy * (n + 1), n);
        if (copy < 2) held[copy * (n + 1) + n] = 40000;
      }
      Recognition h = tv.recognize(held);
      assertEquals(1, h.matches().size());
      assertEquals(3, h.matches().get(0).copies());
    }
    try (Remote ac = Remote.open(sample("ac_sample.bin"), 1, 1)) {
      AcState warm = new AcState(true, AcState.MODE_HEAT, 27, AcState.FAN_HIGH);
      Recognition r = ac.recognize(ac.press(Remote.AC_KEY_POWER, warm).pattern());
      assertTrue(r.matched());
      Recognition.Match m = r.matches().get(0);
      assertEquals(AcState.MODE_HEAT, m.mode());
      assertEquals(27 - 16, m.temperatureIndex());
      assertEquals(AcState.FAN_HIGH, m.windSpeed());
      assertEquals(0, m.power());
    }
  }

  @Test
  public void whatTheDecoderDoesNotTakeIsRefusedWithASentence() throws IOException {
    byte[] cut = Arrays.copyOf(sampleBytes("ac_sample.bin"), 70);
    Object[][] opens = {
      {cut, 1, 1, "the binary: the decoder refused the binary (category 1, sub-category 1)"},
      {cut, 0, 1, "category 0 is outside 1 to 14"},
      {cut, 2, 3, "sub_cate 3 is outside 1 to 2"},
      {new byte[65536], 2, 1, "the binary: a binary holds at most 65535 bytes"},
    };
    for (Object[] o : opens) {
      try {
        Remote.open((byte[]) o[0], (Integer) o[1], (Integer) o[2]).close();
        fail(String.valueOf(o[3]));
      } catch (IllegalArgumentException e) {
        assertEquals(o[3], e.getMessage());
      }
    }
    try {
      Remote.open(sample("no_such.bin"), 2, 1);
      fail("a missing file");
    } catch (IOException e) {
      assertTrue(e.getMessage().contains("no_such.bin"));
    }
    try (Remote tv = Remote.open(sample("tv_sub1.bin"), 2, 1);
        Remote ac = Remote.open(sample("ac_sample.bin"), 1, 1)) {
      String[] expected = {
        "key 24: category 2 has the key codes 0 to 23",
        "key -1: category 2 has the key codes 0 to 23",
        "state is for air conditioners (category 1)",
        "key 2 yields no durations",
      };
      Callable<?>[] calls = {
        () -> tv.press(24), () -> tv.press(-1), () -> tv.press(0, AcState.DEFAULT),
        () -> ac.press(Remote.AC_KEY_TEMP_UP, AcState.DEFAULT.withMode(AcState.MODE_FAN)),
      };
      for (int i = 0; i < calls.length; ++i) {
        try {
          calls[i].call();
          fail(expected[i]);
        } catch (IllegalArgumentException e) {
          assertEquals(expected[i], e.getMessage());
        } catch (Exception e) {
          throw new AssertionError(e);
        }
      }
      try {
        new AcState(true, AcState.MODE_COOL, 31, AcState.FAN_AUTO);
        fail("31 degrees");
      } catch (IllegalArgumentException e) {
        assertEquals("temperature 31 is outside 16 to 30 degrees", e.getMessage());
      }
    }
  }

  @Test
  public void aClosedRemoteRefusesEveryCall() throws IOException {
    Remote ac = Remote.open(sample("ac_sample.bin"), 1, 1);
    ac.close();
    ac.close(); // again: nothing happens
    assertTrue(ac.isClosed());
    List<Callable<?>> calls = Arrays.asList(() -> ac.press(0), () -> ac.press(0, AcState.DEFAULT),
        ac::supportedModes, () -> ac.temperatureRange(0), () -> ac.recognize(new int[] {1, 2}));
    for (Callable<?> c : calls) {
      try {
        c.call();
        fail("a closed remote answered");
      } catch (IllegalStateException e) {
        assertEquals("the remote is closed", e.getMessage());
      } catch (Exception e) {
        throw new AssertionError(e);
      }
    }
  }

  @Test
  public void remotesInManyThreadsAnswerAsOneAtATime() throws Exception {
    String[] names = {"ac_sample.bin", "tv_sub1.bin", "box_sub2.bin", "ac_bitfield.bin"};
    int[] categories = {1, 2, 2, 1};
    int[] subCates = {1, 1, 2, 1};
    List<Callable<List<int[]>>> jobs = new ArrayList<>();
    for (int i = 0; i < 16; ++i) {
      final int n = i % names.length;
      final int offset = i;
      jobs.add(() -> {
        List<int[]> out = new ArrayList<>();
        try (Remote r = Remote.open(sample(names[n]), categories[n], subCates[n])) {
          for (int j = 0; j < 200; ++j) {
            int key = r.isAirConditioner() ? new int[] {0, 9, 10, 11}[(offset + j) % 4]
                                           : (offset + j) % r.keyCount();
            out.add(r.isAirConditioner() ? r.press(key, STATES[(offset + j) % STATES.length]).pattern()
                                         : r.press(key).pattern());
          }
        }
        return out;
      });
    }
    List<List<int[]>> alone = new ArrayList<>();
    for (Callable<List<int[]>> job : jobs) alone.add(job.call());
    ExecutorService pool = Executors.newFixedThreadPool(8);
    try {
      List<Future<List<int[]>>> together = pool.invokeAll(jobs);
      for (int i = 0; i < jobs.size(); ++i) {
        List<int[]> got = together.get(i).get();
        for (int j = 0; j < got.size(); ++j) {
          assertArrayEquals("job " + i + " press " + j, alone.get(i).get(j), got.get(j));
        }
      }
    } finally {
      pool.shutdown();
    }
  }

  @Test
  public void closingWhileOtherThreadsPressNeverCrashes() throws Exception {
    for (int round = 0; round < 20; ++round) {
      Remote ac = Remote.open(sample("ac_sample.bin"), 1, 1);
      int[] expected = ac.press(0).pattern();
      ExecutorService pool = Executors.newFixedThreadPool(4);
      List<Future<Integer>> workers = new ArrayList<>();
      for (int t = 0; t < 4; ++t) {
        workers.add(pool.submit(() -> {
          int pressed = 0;
          try {
            while (true) {
              assertArrayEquals(expected, ac.press(0).pattern());
              ++pressed;
            }
          } catch (IllegalStateException e) {
            assertEquals("the remote is closed", e.getMessage());
          }
          return pressed;
        }));
      }
      Thread.sleep(2);
      ac.close();
      for (Future<Integer> w : workers) w.get();
      pool.shutdown();
    }
  }
}
