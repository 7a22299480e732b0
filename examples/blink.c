// The example job's firmware for an ATmega328P: a blink loop whose delays come from a table in
// flash, and a few EEPROM bytes. blink.hex and blink.eep were made from it with:
//   avr-gcc -mmcu=atmega328p -DF_CPU=16000000UL -Os -o blink.elf blink.c
//   avr-objcopy -O ihex -R .eeprom blink.elf blink.hex
//   avr-objcopy -O ihex -j .eeprom --change-section-lma .eeprom=0 \
//     --set-section-flags=.eeprom=alloc,load blink.elf blink.eep
#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <util/delay.h>

static const uint8_t BlinkPattern[] PROGMEM = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};

uint8_t EEMEM SavedPattern[12] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
uint16_t EEMEM BootCount = 0x1234;

int main(void)
{
    DDRB |= _BV(PB5);
    uint16_t boots = eeprom_read_word(&BootCount);
    eeprom_write_word(&BootCount, boots + 1);
    for (;;) {
        for (uint8_t i = 0; i < sizeof BlinkPattern; ++i) {
            uint8_t ticks = pgm_read_byte(&BlinkPattern[i]) ^ eeprom_read_byte(&SavedPattern[i]);
            PORTB ^= _BV(PB5);
            while (ticks--)
                _delay_ms(1);
        }
    }
}
