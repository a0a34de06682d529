package net.wexal.decode.sdk.tests;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import net.wexal.decode.sdk.Tolvane;
import net.wexal.decode.sdk.bean.ACStatus;
import net.wexal.decode.sdk.bean.TemperatureRange;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;

/**
 * The native bridge in a real JVM. Every result is compared with what the C API gives for the
 * same binary and the same (truncated) arguments, run by the reference helper on its own
 * context; a few well-known frames are also checked literally.
 */
public class TolvaneBridgeTest {
  private static Path dir;
  private static byte[] cmd; // command-typed, category 2, sub_cate 1
  private static byte[] cmdWide; // the same with a 65535 / 40000 lead-in
  private static byte[] ac; // the 91-byte air conditioner
  private static byte[] acQueries; // with mode limits and swing positions
  private static String cmdFile;
  private static String cmdWideFile;
  private static String acFile;
  private static String acQueriesFile;
  private static String missingFile;

  @BeforeClass
  public static void writeFixtures() throws IOException {
    String base = System.getProperty("tolvane.test.dir");
    if (base != null) {
      dir = Paths.get(base);
      Files.createDirectories(dir);
    } else {
      dir = Files.createTempDirectory("tolvane-java");
    }
    cmd = Binaries.command(900, 450);
    cmdWide = Binaries.command(65535, 40000);
    ac = Binaries.acBase().build();
    acQueries = Binaries.acQueries().build();
    cmdFile = write("command.bin", cmd);
    cmdWideFile = write("command-wide.bin", cmdWide);
    acFile = write("ac.bin", ac);
    acQueriesFile = write("ac-queries.bin", acQueries);
    missingFile = dir.resolve("no-such-file.bin").toString();
    Files.deleteIfExists(Paths.get(missingFile));
  }

  private static String write(String name, byte[] bytes) throws IOException {
    Path p = dir.resolve(name);
    Files.write(p, bytes);
    return p.toString();
  }

  @Before
  public void closeFirst() {
    Tolvane.irClose(); // every test starts with nothing loaded
  }

  private static Reference.Calls calls() { return Reference.calls(); }

  /** The index-th answer of the calls with this name. */
  private static Reference.Call only(List<Reference.Call> calls, String name, int index) {
    List<Reference.Call> named = new ArrayList<>();
    for (Reference.Call c : calls) {
      if (c.name.equals(name)) named.add(c);
    }
    return named.get(index);
  }

  // ---- fixtures, version ----

  @Test
  public void fixturesHaveTheirLayouts() {
    assertEquals(91, ac.length); // 59-byte directory + "500,500" "500,900" "0200A50200A4" "02005A"
    assertEquals(20 + 8 + 3 * 5 + 1 + 2 * 4 + 4 + 1 + 24, cmd.length);
  }

  @Test
  public void versionIsFixed() {
    assertEquals("1.5.3", Tolvane.irGetVersion());
    assertEquals(Tolvane.irGetVersion(), Tolvane.irGetVersion());
  }

  // ---- opening and decoding ----

  @Test
  public void commandTypedFromBytesAndFromPathDecodeAsTheCApi() throws Exception {
    int[] keys = {0, 1, 23};
    Reference.Calls c = calls().openBinary(2, 1, cmdFile, cmd.length);
    for (int k : keys) c.decode(k, null);
    List<Reference.Call> ref = c.run();

    assertEquals(0, Tolvane.irOpenBinary(2, 1, cmd, cmd.length));
    for (int i = 0; i < keys.length; ++i) {
      int[] got = Tolvane.tolvane(keys[i], null);
      assertArrayEquals("key " + keys[i], only(ref, "decode", i).durations(), got);
    }
    Tolvane.irClose();

    assertEquals(0, Tolvane.irOpen(2, 1, cmdFile));
    for (int i = 0; i < keys.length; ++i) {
      int[] got = Tolvane.tolvane(keys[i], new ACStatus());
      assertArrayEquals("key " + keys[i], only(ref, "decode", i).durations(), got);
    }
    Tolvane.irClose();
    assertArrayEquals(Binaries.COMMAND_KEY0, only(ref, "decode", 0).durations());
  }

  @Test
  public void airConditionerFromBytesAndFromPathDecodeAsTheCApi() throws Exception {
    ACStatus on = new ACStatus();
    ACStatus off = new ACStatus(ACStatus.POWER_OFF, 0, 0, 0, 0);
    List<Reference.Call> ref =
        calls().openBinary(1, 1, acFile, ac.length).decode(0, on).decode(0, off).run();
    assertEquals(0, only(ref, "open-binary", 0).bridgeOpen());

    assertEquals(0, Tolvane.irOpenBinary(1, 1, ac, ac.length));
    assertArrayEquals(only(ref, "decode", 0).durations(), Tolvane.tolvane(0, on));
    assertArrayEquals(only(ref, "decode", 1).durations(), Tolvane.tolvane(0, off));
    Tolvane.irClose();

    assertEquals(0, Tolvane.irOpen(1, 1, acFile));
    assertArrayEquals(only(ref, "decode", 0).durations(), Tolvane.tolvane(0, on));
    assertArrayEquals(only(ref, "decode", 1).durations(), Tolvane.tolvane(0, off));
    Tolvane.irClose();

    // Power on writes 0xA5 into byte 0, power off 0xA4; 16 bits and an end mark each.
    assertArrayEquals(Binaries.acFrame(0xA5, 0x5A), only(ref, "decode", 0).durations());
    assertArrayEquals(Binaries.acFrame(0xA4, 0x5A), only(ref, "decode", 1).durations());
  }

  @Test
  public void anyClassWithTheFiveFieldsIsAStatus() throws Exception {
    Object other = new Object() {
      int acPower = 1; // package-private fields are read as well
      int acMode, acTemp, acWindDir, acWindSpeed;
    };
    ACStatus off = new ACStatus(ACStatus.POWER_OFF, 0, 0, 0, 0);
    assertEquals(0, Tolvane.irOpenBinary(1, 1, ac, ac.length));
    assertArrayEquals(Tolvane.tolvane(0, off), Tolvane.tolvane(0, other));
  }

  @Test
  public void failedOpensReturnMinusOne() throws Exception {
    byte[] notIrda = Binaries.command(900, 450);
    notIrda[52] = 'I'; // the magic differs in case
    String notIrdaFile = write("not-irda.bin", notIrda);
    List<Reference.Call> ref = calls()
                                   .openFile(2, 1, missingFile)
                                   .openFile(1, 1, missingFile)
                                   .openBinary(2, 1, notIrdaFile, notIrda.length)
                                   .openBinary(1, 1, cmdFile, cmd.length)
                                   .openBinary(15, 1, cmdFile, cmd.length)
                                   .openBinary(2, 3, cmdFile, cmd.length)
                                   .run();
    for (Reference.Call c : ref) assertEquals(c.toString(), -1, c.bridgeOpen());

    assertEquals(-1, Tolvane.irOpen(2, 1, missingFile));
    assertEquals(-1, Tolvane.irOpen(1, 1, missingFile));
    assertEquals(-1, Tolvane.irOpenBinary(2, 1, notIrda, notIrda.length));
    assertEquals(-1, Tolvane.irOpenBinary(1, 1, cmd, cmd.length));
    assertEquals(-1, Tolvane.irOpenBinary(15, 1, cmd, cmd.length));
    assertEquals(-1, Tolvane.irOpenBinary(2, 3, cmd, cmd.length));
    // A failed open has closed the session: nothing is left to decode.
    assertArrayEquals(new int[0], Tolvane.tolvane(0, null));
  }

  @Test
  public void nullArgumentsAreRefusedWithoutCallingTheDecoder() {
    assertEquals(-1, Tolvane.irOpen(2, 1, null));
    assertEquals(-1, Tolvane.irOpenBinary(2, 1, null, 10));
    assertNull(Tolvane.tolvaneCombo(2, 1, null, 10, 0, null));
  }

  @Test
  public void statusNullOrOutOfRange() throws Exception {
    ACStatus hot = new ACStatus(0, 0, 15, 0, 0); // temperature index 15 does not exist
    List<Reference.Call> ref = calls()
                                   .openBinary(2, 1, cmdFile, cmd.length)
                                   .decode(0, null)
                                   .close()
                                   .openBinary(1, 1, acFile, ac.length)
                                   .decode(0, null)
                                   .decode(0, hot)
                                   .decode(14, new ACStatus())
                                   .run();
    assertEquals(0, Tolvane.irOpenBinary(2, 1, cmd, cmd.length));
    int[] command = Tolvane.tolvane(0, null);
    assertArrayEquals(only(ref, "decode", 0).durations(), command);
    assertTrue("a command-typed key needs no status", command.length > 0);
    Tolvane.irClose();

    assertEquals(0, Tolvane.irOpenBinary(1, 1, ac, ac.length));
    for (int i = 1; i <= 3; ++i) assertEquals(0, only(ref, "decode", i).durations().length);
    int[] none = Tolvane.tolvane(0, null);
    assertNotNull("an empty array, not null", none);
    assertEquals(0, none.length);
    assertEquals(0, Tolvane.tolvane(0, hot).length);
    assertEquals(0, Tolvane.tolvane(14, new ACStatus()).length); // key code 14 is out of range
  }

  @Test
  public void missingStatusFieldThrowsAndReturnsNothing() {
    assertEquals(0, Tolvane.irOpenBinary(1, 1, ac, ac.length));
    try {
      Tolvane.tolvane(0, new StdoutScenario.NoWindSpeed());
      fail("no NoSuchFieldError");
    } catch (NoSuchFieldError expected) {
      assertTrue(expected.getMessage(), expected.getMessage().contains("acWindSpeed"));
    }
    try {
      Tolvane.tolvaneCombo(1, 1, ac, ac.length, 0, new StdoutScenario.NoWindSpeed());
      fail("no NoSuchFieldError");
    } catch (NoSuchFieldError expected) {
      assertTrue(expected.getMessage(), expected.getMessage().contains("acWindSpeed"));
    }
    // The binary is still loaded and decodes as usual.
    assertTrue(Tolvane.tolvane(0, new ACStatus()).length > 0);
  }

  // ---- the combination ----

  @Test
  public void comboOpensDecodesAndCloses() throws Exception {
    ACStatus off = new ACStatus(ACStatus.POWER_OFF, 0, 0, 0, 0);
    List<Reference.Call> ref = calls()
                                   .combo(2, 1, cmdFile, cmd.length, 1, null)
                                   .decode(1, null)
                                   .combo(1, 1, acFile, ac.length, 0, off)
                                   .combo(15, 1, cmdFile, cmd.length, 0, null)
                                   .combo(2, 3, cmdFile, cmd.length, 0, null)
                                   .combo(2, 1, cmdFile, cmd.length, 24, null)
                                   .run();
    int[] command = Tolvane.tolvaneCombo(2, 1, cmd, cmd.length, 1, null);
    assertArrayEquals(only(ref, "combo", 0).durations(), command);
    assertTrue(command.length > 0);
    // Closed again: a decode after it finds nothing loaded.
    assertArrayEquals(only(ref, "decode", 0).durations(), Tolvane.tolvane(1, null));
    assertEquals(0, Tolvane.tolvane(1, null).length);

    int[] acKey = Tolvane.tolvaneCombo(1, 1, ac, ac.length, 0, off);
    assertArrayEquals(only(ref, "combo", 1).durations(), acKey);
    assertArrayEquals(Binaries.acFrame(0xA4, 0x5A), acKey);

    // A refused category or sub-category gives the C API's 65535, which is never copied.
    assertEquals(65535, only(ref, "combo", 2).values[0]);
    assertEquals(65535, only(ref, "combo", 3).values[0]);
    assertArrayEquals(new int[0], Tolvane.tolvaneCombo(15, 1, cmd, cmd.length, 0, null));
    assertArrayEquals(new int[0], Tolvane.tolvaneCombo(2, 3, cmd, cmd.length, 0, null));
    // A key code out of range loads nothing and gives no durations.
    assertEquals(0, only(ref, "combo", 4).values[0]);
    assertArrayEquals(new int[0], Tolvane.tolvaneCombo(2, 1, cmd, cmd.length, 24, null));
  }

  // ---- widths ----

  @Test
  public void durationsWithTheTopBitSetStayPositive() throws Exception {
    int[] expected =
        calls().openBinary(2, 1, cmdWideFile, cmdWide.length).decode(0, null).last().durations();
    assertEquals(65535, expected[0]);
    assertEquals(40000, expected[1]);
    assertEquals(0, Tolvane.irOpenBinary(2, 1, cmdWide, cmdWide.length));
    assertArrayEquals(expected, Tolvane.tolvane(0, null));
    Tolvane.irClose();
    assertArrayEquals(expected, Tolvane.tolvaneCombo(2, 1, cmdWide, cmdWide.length, 0, null));
  }

  @Test
  public void wideIntsAreCutToTheirLowBits() throws Exception {
    List<Reference.Call> ref = calls()
                                   .openBinary(1, 1, acFile, ac.length)
                                   .decode(0, new ACStatus())
                                   .close()
                                   .openBinary(2, 1, cmdFile, cmd.length)
                                   .decode(0, null)
                                   .decode(1, null)
                                   .run();
    int[] acKey0 = only(ref, "decode", 0).durations();
    int[] cmdKey0 = only(ref, "decode", 1).durations();
    int[] cmdKey1 = only(ref, "decode", 2).durations();
    assertFalse("keys 0 and 1 differ", Arrays.equals(cmdKey0, cmdKey1));

    // Category 257 is category 1 and sub-category 257 is 1; key code 256 is key 0.
    assertEquals(0, Tolvane.irOpenBinary(257, 1, ac, ac.length));
    assertArrayEquals(acKey0, Tolvane.tolvane(0, new ACStatus()));
    Tolvane.irClose();
    assertEquals(0, Tolvane.irOpen(257, 257, acFile));
    assertArrayEquals(acKey0, Tolvane.tolvane(256, new ACStatus()));
    Tolvane.irClose();
    assertEquals(0, Tolvane.irOpenBinary(258, 1, cmd, cmd.length));
    assertArrayEquals(cmdKey0, Tolvane.tolvane(256, null));
    assertArrayEquals(cmdKey1, Tolvane.tolvane(257, null));
    assertArrayEquals(cmdKey0, Tolvane.tolvane(-256, null));
    Tolvane.irClose();
    assertArrayEquals(cmdKey1, Tolvane.tolvaneCombo(258, 513, cmd, cmd.length, 257, null));
  }

  @Test
  public void lengthsAreCutToTheirLow16Bits() throws Exception {
    // 2^16 + 91 is 91: the whole AC binary. 2^16 + 1 is 1 and 2^16 is 0: too short to load.
    int wrap = 1 << 16;
    List<Reference.Call> ref = calls()
                                   .openBinary(1, 1, acFile, ac.length)
                                   .decode(0, new ACStatus())
                                   .close()
                                   .openBinary(1, 1, acFile, 1)
                                   .close()
                                   .openBinary(1, 1, acFile, 0)
                                   .close()
                                   .openBinary(1, 1, acFile, 60)
                                   .close()
                                   .combo(2, 1, cmdFile, cmd.length, 0, null)
                                   .combo(2, 1, cmdFile, 1, 0, null)
                                   .run();
    assertEquals(0, Tolvane.irOpenBinary(1, 1, ac, wrap + ac.length));
    assertArrayEquals(only(ref, "decode", 0).durations(), Tolvane.tolvane(0, new ACStatus()));
    Tolvane.irClose();
    assertEquals(
        only(ref, "open-binary", 1).bridgeOpen(), Tolvane.irOpenBinary(1, 1, ac, wrap + 1));
    assertEquals(only(ref, "open-binary", 2).bridgeOpen(), Tolvane.irOpenBinary(1, 1, ac, wrap));
    assertEquals(
        only(ref, "open-binary", 3).bridgeOpen(), Tolvane.irOpenBinary(1, 1, ac, wrap + 60));
    assertEquals(-1, Tolvane.irOpenBinary(1, 1, ac, wrap + 1));
    int[] whole = Tolvane.tolvaneCombo(2, 1, cmd, wrap + cmd.length, 0, null);
    assertArrayEquals(only(ref, "combo", 0).durations(), whole);
    int[] oneByte = Tolvane.tolvaneCombo(2, 1, cmd, wrap + 1, 0, null);
    assertArrayEquals(only(ref, "combo", 1).durations(), oneByte);
  }

  @Test
  public void aLengthBeyondTheArrayIsCutToTheArray() throws Exception {
    int[] expected =
        calls().openBinary(2, 1, cmdFile, cmd.length).decode(3, null).last().durations();
    assertEquals(0, Tolvane.irOpenBinary(2, 1, cmd, cmd.length + 100));
    assertArrayEquals(expected, Tolvane.tolvane(3, null));
    Tolvane.irClose();
    assertArrayEquals(expected, Tolvane.tolvaneCombo(2, 1, cmd, -1, 3, null)); // 65535
    assertEquals(0, Tolvane.irOpenBinary(1, 1, ac, ac.length + 1000));
  }

  // ---- capability queries ----

  @Test
  public void queriesAnswerAsTheCApi() throws Exception {
    int[] modes = {0, 1, 2, 3, 4, 5, 256, 261};
    Reference.Calls c = calls().openFile(1, 1, acQueriesFile).modes().windDirection();
    for (int m : modes) c.swing(m & 0xFF).windSpeeds(m & 0xFF).temperatureRange(m & 0xFF);
    List<Reference.Call> ref = c.run();

    assertEquals(0, Tolvane.irOpen(1, 1, acQueriesFile));
    assertEquals(only(ref, "modes", 0).value(0), Tolvane.irACGetSupportedMode());
    assertEquals(only(ref, "wind-direction", 0).value(0), Tolvane.irACGetSupportedWindDirection());
    for (int i = 0; i < modes.length; ++i) {
      int m = modes[i];
      String what = "mode " + m;
      assertEquals(what, only(ref, "swing", i).value(0), Tolvane.irACGetSupportedSwing(m));
      int speeds = Tolvane.irACGetSupportedWindSpeed(m);
      assertEquals(what, only(ref, "wind-speeds", i).value(0), speeds);
      TemperatureRange range = Tolvane.irACGetTemperatureRange(m);
      assertNotNull(what, range);
      assertEquals(what, only(ref, "temperature-range", i).value(0), range.tempMin);
      assertEquals(what, only(ref, "temperature-range", i).value(1), range.tempMax);
    }

    // The answers themselves, for this binary.
    assertEquals(0x1B, Tolvane.irACGetSupportedMode()); // mode 2 is not available
    assertEquals(2, Tolvane.irACGetSupportedWindDirection()); // three positions
    assertEquals(3, Tolvane.irACGetSupportedSwing(0));
    assertEquals(0x06, Tolvane.irACGetSupportedWindSpeed(0)); // speeds 0 and 3 banned
    assertEquals(0, Tolvane.irACGetSupportedWindSpeed(1)); // fixed wind speed
    assertEquals(0x0F, Tolvane.irACGetSupportedWindSpeed(3));
    assertRange(2, 13, Tolvane.irACGetTemperatureRange(0)); // 16, 17 and 30 degrees banned
    assertRange(255, 255, Tolvane.irACGetTemperatureRange(1)); // fixed: 255, never -1
    assertRange(0, 14, Tolvane.irACGetTemperatureRange(3));
    assertRange(2, 13, Tolvane.irACGetTemperatureRange(256)); // mode 256 is mode 0
    // Mode 5 is refused: the answers read as 0.
    assertEquals(0, Tolvane.irACGetSupportedSwing(5));
    assertEquals(0, Tolvane.irACGetSupportedWindSpeed(5));
    assertRange(0, 0, Tolvane.irACGetTemperatureRange(5));
  }

  @Test
  public void aMissingRangeClassLeavesItsErrorPending() throws Exception {
    // A class path with Tolvane.class alone from the jar, and the test classes.
    Path classes = dir.resolve("tolvane-without-beans");
    Path target = classes.resolve("net/wexal/decode/sdk/Tolvane.class");
    Files.createDirectories(target.getParent());
    String jar = null;
    StringBuilder path = new StringBuilder(classes.toString());
    for (String entry : System.getProperty("java.class.path").split(File.pathSeparator)) {
      if (entry.endsWith("tolvane.jar")) {
        jar = entry;
      } else {
        path.append(File.pathSeparator).append(entry);
      }
    }
    assertNotNull("tolvane.jar on the class path", jar);
    try (java.util.jar.JarFile j = new java.util.jar.JarFile(jar);
         InputStream in = j.getInputStream(j.getEntry("net/wexal/decode/sdk/Tolvane.class"))) {
      Files.copy(in, target, java.nio.file.StandardCopyOption.REPLACE_EXISTING);
    }
    runJvm(path.toString(), NoRangeClass.class.getName());
  }

  private static void assertRange(int min, int max, TemperatureRange r) {
    assertEquals(TemperatureRange.class, r.getClass());
    assertEquals("tempMin", min, r.tempMin);
    assertEquals("tempMax", max, r.tempMax);
  }

  // ---- what is printed (in a JVM of its own, whose standard output is read whole) ----

  /** Runs a main class in a JVM of its own; its standard output, after checking its exit code. */
  private static String runJvm(String classPath, String mainClass, String... args)
      throws IOException, InterruptedException {
    List<String> command = new ArrayList<>();
    command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
    command.add("-cp");
    command.add(classPath);
    String lib = System.getProperty(Tolvane.LIBRARY_PATH_PROPERTY);
    if (lib != null) command.add("-D" + Tolvane.LIBRARY_PATH_PROPERTY + "=" + lib);
    command.add(mainClass);
    command.addAll(Arrays.asList(args));
    File err = Files.createTempFile(dir, "jvm", ".err").toFile();
    Process p = new ProcessBuilder(command).redirectError(err).start();
    String out = readAll(p.getInputStream());
    int rc = p.waitFor();
    String errText = new String(Files.readAllBytes(err.toPath()), StandardCharsets.UTF_8);
    Files.delete(err.toPath());
    assertEquals(
        mainClass + " " + Arrays.toString(args) + " failed: " + errText + "\nstdout:\n" + out, 0,
        rc);
    return out;
  }

  private static String runScenario(String... args) throws IOException, InterruptedException {
    return runJvm(System.getProperty("java.class.path"), StdoutScenario.class.getName(), args);
  }

  private static String readAll(InputStream in) throws IOException {
    ByteArrayOutputStream buf = new ByteArrayOutputStream();
    byte[] chunk = new byte[4096];
    int n;
    while ((n = in.read(chunk)) > 0) buf.write(chunk, 0, n);
    return new String(buf.toByteArray(), StandardCharsets.UTF_8);
  }

  @Test
  public void aFailedOpenHasClosedTheSession() throws Exception {
    byte[] garbage = {1, 2, 3};
    String garbageFile = write("garbage.bin", garbage);
    List<Reference.Call> ref = calls()
                                   .openFile(2, 1, missingFile)
                                   .close()
                                   .openFile(1, 1, missingFile)
                                   .close()
                                   .openBinary(2, 1, garbageFile, garbage.length)
                                   .close()
                                   .run();
    String expected = Reference.messages(ref);
    assertTrue(expected, expected.startsWith("file open failed\ntv binary close\n"));
    assertTrue(expected, expected.contains("\nfile open failed\nac binary close\n"));
    assertTrue(expected, expected.endsWith("tv binary close\n"));
    assertEquals(expected, runScenario("failed-opens", missingFile, garbageFile));
  }

  @Test
  public void decodePrintsTheStatusLine() throws Exception {
    ACStatus wide = new ACStatus(11, 22, 33, 44, 55); // stored as they are, then refused
    List<Reference.Call> ref = calls()
                                   .openBinary(2, 1, cmdFile, cmd.length)
                                   .decode(0, null)
                                   .close()
                                   .openBinary(1, 1, acFile, ac.length)
                                   .decode(0, wide)
                                   .decode(0, null)
                                   .close()
                                   .run();
    String expected = ref.get(0).messages // open
        + "ac status is null, error!\n" + ref.get(1).messages // decode
        + ref.get(2).messages + ref.get(3).messages // close, open
        + "ac status is not null : power = 11, mode = 22, temp = 33, wind_dir = 44,"
        + " wind_speed = 55\n" + ref.get(4).messages // decode
        + "ac status is null, error!\n" + ref.get(5).messages // decode
        + ref.get(6).messages; // close
    String decodeLine = ref.get(1).messages;
    assertTrue(decodeLine, decodeLine.startsWith("remote_category = 2, KEY_CODE_MAX = 24\n"));
    assertEquals(expected, runScenario("decode-lines", cmdFile, acFile));
  }

  @Test
  public void comboPrintsNothingOfItsOwn() throws Exception {
    List<Reference.Call> ref = calls()
                                   .combo(2, 1, cmdFile, cmd.length, 0, null)
                                   .combo(1, 1, acFile, ac.length, 0, new ACStatus())
                                   .combo(15, 1, cmdFile, cmd.length, 0, null)
                                   .run();
    String expected = Reference.messages(ref);
    assertTrue(expected, expected.contains("tv binary close\n"));
    assertTrue(expected, expected.contains("ac binary close\n"));
    assertEquals(expected, runScenario("combo-silent", cmdFile, acFile));
  }

  @Test
  public void aStatusWithoutAFieldPrintsNothing() throws Exception {
    List<Reference.Call> ref = calls().openBinary(1, 1, acFile, ac.length).close().run();
    assertEquals(Reference.messages(ref), runScenario("missing-field", acFile));
  }
}
